// The check in this process, reporting to a window of the test's own: for what a user's host
// cannot be made to show on cue, such as an installer another program holds open right when
// the check goes to read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/file_digest.h"
#include "common/unique_handle.h"
#include "plugin/check/check_environment.h"
#include "plugin/check/update_check.h"
#include "plugin/dialogs/dsa_dialogs.h"
#include "tests/plugin/check_fixture.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;

// Records what the check shows; says No to the release notes and Yes to the install. When the
// check says it digests, another program opens the installer without sharing it.
class LockingWindow final : public CheckWindow {
public:
    explicit LockingWindow(std::wstring installer) : installer_(std::move(installer)) {}

    void SetStatusText(const std::wstring& text) override {
        status = text;
        if (text == L"MD5チェック中です。")
            lock_.reset(::CreateFileW(installer_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    void AppendStatusLine(const std::wstring& line) override { status += L"\r\n" + line; }
    void ShowSettings(bool) override {}
    void ShowStageDisplay(bool) override {}
    void SetStageExclusive(int line, StageStyle style, StageMark mark) override { stages.SetExclusive(line, style, mark); }
    void SetStageStyle(int line, StageStyle style, StageMark mark) override { stages.SetStyle(line, style, mark); }
    void SetProgress(int) override {}
    void SetCheckEnabled(bool enabled) override { checkEnabled = enabled; }
    void ShowForInstall() override {}
    void StopKeepingHidden() noexcept override {}
    void TransferStarted(std::int64_t) override {}
    void TransferProgressed(std::int64_t) override {}
    void TransferEnded() override {}
    HWND ApplicationWindow() const noexcept override { return nullptr; }
    int AskYesNo(const std::wstring&, const std::wstring&) override { return IDNO; }
    int AskToInstall(const std::wstring&) override { return IDYES; }
    void ShowPlainDialog(std::wstring_view text) override { dialogs.emplace_back(text); }
    void ShowErrorDialog(std::wstring_view text) override { errors.emplace_back(text); }

    std::wstring status;
    StageLines stages;
    bool checkEnabled = true;
    std::vector<std::wstring> dialogs, errors;

private:
    std::wstring installer_;
    UniqueFile lock_;
};

class CheckRunTest : public CheckTest {};

TEST_F(CheckRunTest, AnInstallerThatCannotBeReadIsReportedAndNothingStarts) {
    RegisterConfirmationDialog(ConfirmationStoreKey());
    Publish(NewerHostPage());
    const std::wstring folder = AppPath().wstring() + L"\\";
    const std::wstring saved = folder + L"bk270.exe";
    LockingWindow window(saved);
    UpdateCheck check;
    check.Run(window, {folder, folder}, {.periodicCheckOn = true, .silentInstall = true}, false);

    EXPECT_EQ(window.errors, (std::vector<std::wstring>{saved + L"\r\nファイルが開けませんでした。"}));
    EXPECT_TRUE(window.dialogs.empty());
    EXPECT_EQ(window.status, L"MD5チェック中です。");
    EXPECT_FALSE(window.checkEnabled);
    EXPECT_EQ(window.stages[1].mark, StageMark::Finished);
    EXPECT_EQ(window.stages[2].mark, StageMark::Current);
    EXPECT_EQ(window.stages[2].style, StageStyle::Bold);
    EXPECT_EQ(UpdaterCommandLine(false), L"");
}

}  // namespace
}  // namespace kelvane::testing_host
