/*
 * Tests SettingsFile, which keeps keyed values in Kelvane.ini under AppPath. Each test gets its
 * own temporary folder, named after the test, as that AppPath. A missing file, section or key
 * reads as the key's default. Written values, including empty and very long ones, read back whole.
 * A write that cannot reach the file throws a DisplayableError naming the file's path.
 */
#include "plugin/settings/settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "common/latin1.h"
#include "common/utf8_text.h"

namespace kelvane {
namespace {

// A fresh AppPath (ending in a separator, as the plug-in's) for each test.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // The test's name keeps each test's folder apart from the others.
        folder_ = std::wstring(temp) + L"kelvane-settings-" +
                  WidenLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier, interrupted run may have left, so CreateDirectoryW can succeed.
        RemoveFolder();
        ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
        appPath_ = folder_ + L"\\";
    }
    void TearDown() override { RemoveFolder(); }

    // Kelvane.ini is also removed as a folder, because AFailedWriteNamesTheFile creates a
    // directory under that name.
    void RemoveFolder() {
        ::DeleteFileW((folder_ + L"\\Kelvane.ini").c_str());
        ::RemoveDirectoryW((folder_ + L"\\Kelvane.ini").c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }

    std::string FileBytes() const {
        // Reads raw bytes, so line endings and section headers can be checked as stored.
        std::ifstream in(std::filesystem::path(folder_ + L"\\Kelvane.ini"), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::wstring folder_, appPath_;
};

// Lists every key the plug-in defines, so the default check covers them all.
constexpr SettingKey kEveryKey[] = {
    kProxySetting,       kPortSetting,   kUserSetting,      kPassSetting,    kEveryCheckSetting, kDayCheckSetting,
    kOldExeEraseSetting, kSilentSetting, kCheckTimeSetting, kConfirmSetting, kPageSerialSetting,
};

// What the defaults mean is the window's and the check's to show; here, that a missing file,
// section or key each reads as the default its key names.
TEST_F(SettingsFileTest, AKeyMissingInAnyWayReadsAsItsOwnDefault) {
    const SettingsFile file(appPath_);
    // appPath_ already ends in a separator, so the expected path has a doubled one.
    EXPECT_EQ(file.Path(), appPath_ + L"\\Kelvane.ini");
    const auto expectDefaults = [&file](const char* missing) {
        for (const SettingKey& setting : kEveryKey)
            EXPECT_EQ(file.Read(setting), setting.defaultValue) << missing << ": " << ToUtf8(setting.key);
    };
    expectDefaults("no file");
    // A write to an unrelated section creates the file, so the next pass reads a file without the
    // key's section.
    file.Write(SettingKey{L"Other", L"Key", L""}, L"x");
    expectDefaults("no section");
    // Both real sections now exist but hold only an unrelated key.
    for (const wchar_t* section : {L"Set", L"BeckyVer"}) file.Write(SettingKey{section, L"Other", L""}, L"x");
    expectDefaults("no key");
}

TEST_F(SettingsFileTest, ValuesSurviveInTheirSectionsAndAnEmptyValueIsKept) {
    {
        const SettingsFile writer(appPath_);
        writer.Write(kProxySetting, L"proxy.example.jp");
        writer.Write(kPassSetting, L"");
        writer.Write(kConfirmSetting, L"2700000");
        // The second write to the same key replaces the first, and the non-ASCII text reads back
        // intact.
        writer.Write(kProxySetting, L"日本語のプロキシ");
    }
    const SettingsFile reader(appPath_);
    EXPECT_EQ(reader.Read(kProxySetting), L"日本語のプロキシ");
    EXPECT_EQ(reader.Read(kPassSetting), L"");
    EXPECT_EQ(reader.Read(kConfirmSetting), L"2700000");
    // CheckTime was never written, so it reads as its default "0".
    EXPECT_EQ(reader.Read(kCheckTimeSetting), L"0");

    const std::string bytes = FileBytes();
    EXPECT_NE(bytes.find("[Set]"), std::string::npos);
    EXPECT_NE(bytes.find("[BeckyVer]"), std::string::npos);
    // An empty value is kept as a bare "Pass=" line, not removed.
    EXPECT_NE(bytes.find("Pass=\r\n"), std::string::npos);
}

TEST_F(SettingsFileTest, LongValuesReadBackWhole) {
    const SettingsFile file(appPath_);
    // The lengths sit on both sides of 2047 and 2048, and reach far past them, up to 70000. Each
    // must read back at full length.
    for (const size_t length : {2046u, 2047u, 2048u, 3000u, 70000u}) {
        file.Write(kUserSetting, std::wstring(length, L'u'));
        EXPECT_EQ(file.Read(kUserSetting), std::wstring(length, L'u')) << length;
    }
}

TEST_F(SettingsFileTest, AFailedWriteNamesTheFile) {
    // Both really fail, even for root: a folder where the file should be, and a vanished folder.
    ASSERT_TRUE(::CreateDirectoryW((folder_ + L"\\Kelvane.ini").c_str(), nullptr));
    const std::wstring vanished = folder_ + L"\\gone\\";
    for (const std::wstring& appPath : {appPath_, vanished}) {
        const SettingsFile file(appPath);
        try {
            file.Write(kProxySetting, L"proxy");
            ADD_FAILURE() << "written: " << ToUtf8(file.Path());
        } catch (const DisplayableError& e) {
            EXPECT_EQ(e.message(), file.Path() + L" に書き込めません");
        }
        // After a failed write, reading still answers, and gives the proxy default, which is
        // empty.
        EXPECT_EQ(file.Read(kProxySetting), L"");
    }
}

}  // namespace
}  // namespace kelvane
