// Mirrors that all fail, a proxy in front of a mirror that wants credentials nobody has, and a
// mirror whose installer never ends.
#include <gtest/gtest.h>

#include <iostream>

#include "plugin/window/form1_controls.h"
#include "tests/plugin/check_fixture.h"
#include "tests/plugin/linux_mounts.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;
using namespace form1;

// The draws, in turn, that pick these mirrors of 0 to count.
std::wstring DrawsFor(std::initializer_list<int> mirrors, int count) {
    std::wstring draws;
    for (const int n : mirrors) draws += (draws.empty() ? L"" : L",") + std::to_wstring(DrawForMirror(n, count));
    return draws;
}

class MirrorFaults : public MirrorTest {};

const std::wstring kGiveUp = Answer(kPlainCaption, kOk);

TEST_F(MirrorFaults, EveryMirrorDeadIsGivenUpAfterTwoAttemptsMoreThanThereAreMirrors) {
    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", DrawsFor({0, 1, 2, 0, 1, 2}, 2).c_str());
    const std::string refusing = "http://mirror0.example/,http://127.0.0.1:1/bk270.exe";
    const HostRun run = DownloadFrom({refusing, Mirror("status/500/", 1), Mirror("status/503/", 2)}, "2", {kGiveUp});
    // Five attempts: mirrors 0, 1, 2, 0, 1; mirror 0 never answers at all.
    ExpectGivenUpAfter(run, 3);
}

TEST_F(MirrorFaults, AProxyInFrontOfTheMirrorWantingOtherCredentialsFailsEveryAttemptAtOnce) {
    ManifestPage page = NewerHostPage();
    page.sites = {Mirror("proxyauth/")};
    Publish(page);
    std::vector<std::wstring> script = UseTestProxy();
    script.push_back(std::wstring(L"menu\t") + kCheckCommand);
    for (const std::wstring& step : AcceptInstall()) script.push_back(step);
    script.insert(script.end(), {kGiveUp, L"settle", L"dump", L"close"});
    const HostRun run = Run(script);
    // Each of the three attempts gives the user's proxy its credentials, reaches the mirror once
    // and is refused there: the credentials that proxy asks for are nobody's.
    ExpectGivenUpAfter(run, 3);
}

// An answer past the installer's limit of 1 GiB (which arrives in 10 to 20 s here) is thrown away
// like a failed attempt, and the next mirror is tried. The data folder is kept in memory where the
// system allows, so that the gigabyte costs no disk.
TEST_F(MirrorFaults, AnEndlessInstallerIsCutAtTheLimitThrownAwayAndTheNextMirrorTried) {
    const ScopedMount inMemory = ScopedMount::SmallDisk(AppPath(), 1100 * 1024);
    if (inMemory.Made()) fs::copy_file(HostSandbox::BuildPath(KELVANE_UPDATER_RECORDER), AppPath() / L"Kelvanew.exe");
    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", DrawsFor({0, 1}, 1).c_str());
    const ULONGLONG start = ::GetTickCount64();
    const HostRun run = DownloadFrom({Mirror("endless/", 0), Mirror("", 1)}, "1", {}, 300000);
    const ULONGLONG elapsed = ::GetTickCount64() - start;

    ExpectWindow(run, {.checkEnabled = true, .status = L"インストール中です。"});
    EXPECT_EQ(served->Requests().size(), 3u);  // the page, the endless mirror, the good one
    EXPECT_EQ(ReadFileBytes(AppPath() / L"bk270.exe"), installer);
    EXPECT_FALSE(UpdaterCommandLine().empty());
    std::cout << "an endless installer cut and thrown away, the next mirror's taken, after " << elapsed << " ms\n";
}

}  // namespace
}  // namespace kelvane::testing_host
