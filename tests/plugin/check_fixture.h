// An update check as the host runs it, against pages and installers of the test's own: the
// library's test copy in a stand-in host of its own, a folder of the local update server for the
// test, the recording stand-in for the updater in the library's "Kelvane" folder, and a
// confirmation record of the test's own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "tests/plugin/host_sandbox.h"

namespace kelvane::testing_host {

// The host of the check tests, by a name of its own so that Wine's version can be set for it alone.
inline constexpr wchar_t kCheckHostName[] = L"B2xp.exe";
inline constexpr wchar_t kCheckCommand[] = L"最新Verをチェックする...";
inline constexpr wchar_t kYes[] = L"はい(&Y)";
inline constexpr wchar_t kNo[] = L"いいえ(&N)";
inline constexpr wchar_t kOk[] = L"OK";
inline constexpr wchar_t kReleaseNotesCaption[] = L"インストールの確認１";
inline constexpr wchar_t kNewerPluginCaption[] = L"KelvaneのVerUp";
inline constexpr wchar_t kInstallCaption[] = L"確認";
inline constexpr wchar_t kPlainCaption[] = L"Kelvane";
inline constexpr wchar_t kErrorCaption[] = L"エラー";
// The status text's first line while the page is fetched.
inline const std::wstring kChecking = L"Verチェック中です。";
inline constexpr wchar_t kWindowCaption[] = L"Kelvane";

// The host's folder as the test made it, and as a check must leave it outside the data folder.
inline const std::vector<std::wstring> kHostFiles = {L"B2xp.exe", L"PlugIns\\Kelvane.dll", L"report.txt", L"script.txt"};

// Today as the test copy sees it, and its file-date stamp.
inline constexpr wchar_t kToday[] = L"2026-12-16";
inline constexpr wchar_t kTodayStamp[] = L"1569718272";
// Bytes that look like nothing in particular, the same in every run.
std::string ArbitraryBytes(size_t size);

// A draw that wins the periodic trigger's one-in-five.
inline constexpr uint32_t kWinningDraw = 0x9999999A;
// The draw that picks mirror n of mirrors 0 to count.
uint32_t DrawForMirror(int n, int count);

// The stand-in hosts' versions as VersionNumber texts.
inline constexpr char kOldHostNumber[] = "02650300";
inline constexpr char kNewHostNumber[] = "02700000";

// A folder of the update server's root for one test.
class ServedFolder {
public:
    explicit ServedFolder(const std::wstring& name);
    ~ServedFolder();

    // The address of a file of the folder; misbehaviour prefixes ("status/404/", "drop/") go
    // before the folder's name.
    std::string Url(const std::string& file, const std::string& misbehaviour = "") const;
    std::wstring WideUrl(const std::string& file, const std::string& misbehaviour = "") const;
    void Put(const std::string& file, std::string_view bytes) const;

    // The requests the server answered for this folder, one
    // "target<TAB>Referer<TAB>Proxy-Authorization" line each.
    std::vector<std::wstring> Requests() const;
    size_t RequestsFor(const std::string& file) const;

private:
    std::string name_;
    std::filesystem::path folder_;
};

// A manifest as its publisher writes it; a key whose value is empty is left out.
struct ManifestPage {
    std::string count = "0";
    std::vector<std::string> sites;  // "referer,address", numbered from 0
    std::string readme = "http://readme.example/notes.html";
    std::string md5;
    std::string ver = std::string("2.70:") + kNewHostNumber;
    std::string b2md5 = "00112233445566778899AABBCCDDEEFF";
    std::string kelvanever = std::to_string(settings::kPluginVersionNumber);  // nothing newer

    std::string Text() const;
};

struct WindowState {
    std::optional<bool> settingsShown;  // the settings group and Save
    std::optional<bool> checkEnabled;
    std::optional<bool> stageShown;
    std::optional<std::wstring> stageLines;  // "bold:current,plain:none,plain:none,plain:none"
    std::optional<int> progress;
    std::optional<std::wstring> status;
    std::optional<bool> windowShown;
};

// A text as the report shows it: line breaks become blanks.
std::wstring Flat(std::wstring text);

// The window as the last "dump" of the run saw it; the status text is compared flat.
void ExpectWindow(const HostRun& run, const WindowState& expected);

// The status text as the last "dump" saw it, flat; "<missing>" without a dump.
std::wstring StatusOf(const HostRun& run);

// The lines of the "dialog" reports: caption and message of every dialog the script answered.
std::vector<std::pair<std::wstring, std::wstring>> AnsweredDialogs(const HostRun& run);

// Script lines.
std::wstring Answer(const std::wstring& caption, const std::wstring& button, bool tick = false);
std::wstring SetText(int controlId, const std::wstring& text);
// Filling the window's proxy boxes with the test servers' proxy and these credentials; "*"
// stands for the proxy's own user name or password.
std::vector<std::wstring> UseTestProxy(const std::wstring& user = L"*", const std::wstring& password = L"*");
// Declining the release notes and accepting the install: the way to the download.
std::vector<std::wstring> AcceptInstall();

std::string ReadFileBytes(const std::filesystem::path& path);

class CheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // The manifest page the check fetches.
    void Publish(const ManifestPage& page);
    void PublishRaw(std::string_view manifestText);
    // A page offering the newer host with the test's installer on one good mirror.
    ManifestPage NewerHostPage() const;

    // The check command from the menu, the script's steps meanwhile (answers, waits), then the
    // state once the check has ended.
    HostRun RunMenuCheck(const std::vector<std::wstring>& steps, DWORD timeLimitMs = HostSandbox::kDefaultTimeLimitMs);
    HostRun Run(const std::vector<std::wstring>& script, const std::wstring& options = L"",
                DWORD timeLimitMs = HostSandbox::kDefaultTimeLimitMs);

    // The library's "Kelvane" folder: its data folder on the system the tests pretend to run.
    std::filesystem::path AppPath() const;
    std::wstring Setting(const std::wstring& section, const std::wstring& key) const;  // "<none>" when missing
    void WriteSetting(const std::wstring& section, const std::wstring& key, const std::wstring& value) const;
    // The confirmation record: "DSA_State" and "LastResult", -1 for a missing value.
    std::pair<int, int> ConfirmationRecord() const;
    void WriteConfirmationRecord(int state, int lastResult) const;
    // How the updater was started ("" when it was not). It starts as a process of its own, so
    // its record is waited for a moment, unless the test expects none.
    std::wstring UpdaterCommandLine(bool waitForIt = true) const;
    void RemoveUpdater() const;
    std::vector<std::wstring> FilesInAppPath() const;
    // Everything else in the host's folder, below it too: what the check must leave alone.
    std::vector<std::wstring> FilesOutsideAppPath() const;

    std::wstring hostFolder;  // the host's folder name, set before SetUp (default: the test's)
    std::unique_ptr<HostSandbox> sandbox;
    std::unique_ptr<ServedFolder> served;
    std::string installer;        // the bytes of the test's installer "bk270.exe"
    std::string installerDigest;  // its digest text
    std::string installerSha256;  // its SHA-256 as a signed page gives it

private:
    std::wstring storeKey_;  // the test's own confirmation store
};

// Checks that go on to the download, with mirrors of the test's choosing.
class MirrorTest : public CheckTest {
protected:
    // A check from the menu that accepts the install of a page with these mirrors, then gives
    // the further answers.
    HostRun DownloadFrom(const std::vector<std::string>& sites, const std::string& count,
                         const std::vector<std::wstring>& thenAnswer, DWORD timeLimitMs = HostSandbox::kDefaultTimeLimitMs);
    // A mirror line: mirror n's Referer, the test's installer behind the misbehaviour.
    std::string Mirror(const std::string& misbehaviour, int n = 0) const;

    // The download given up, after the server was asked this many times for the installer.
    void ExpectGivenUpAfter(const HostRun& run, size_t requests);
    // A body cut short ends the download all the same; the digest then tells.
    void ExpectPartOfTheInstallerRefused(const HostRun& run);
};

}  // namespace kelvane::testing_host
