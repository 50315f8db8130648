#include "tests/updater/elevated_part_fixture.h"

#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "common/code_page_text.h"
#include "common/host_location.h"
#include "common/uninstall_entry.h"
#include "common/unique_handle.h"
#include "common/utf8_text.h"

namespace kelvane::testing_updater {

// Each line is encoded in kShiftJisCodePage and ended with CR LF, so the result can be compared
// byte for byte with redirected output.
std::string Lines(std::initializer_list<std::wstring> lines) {
    std::string bytes;
    for (const std::wstring& line : lines) bytes += ToCodePage(line, kShiftJisCodePage) + "\r\n";
    return bytes;
}

std::wstring Replaced(std::wstring text, std::wstring_view placeholder, const std::wstring& value) {
    // The next search starts after the inserted value, so a value that holds the placeholder is
    // not replaced again; "\"%I\" %I" with C:\a becomes "\"C:\a\" C:\a".
    for (size_t at = text.find(placeholder); at != std::wstring::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

bool WaitForHostWindows(size_t count) {
    // Polls every 50 ms for up to kHangGuardMs, counting top-level windows of the host's class; it
    // returns true once at least count are open and false on timeout.
    for (DWORD waited = 0; waited < kHangGuardMs; waited += 50) {
        size_t open = 0;
        for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, kHostWindowClass, nullptr));) ++open;
        if (open >= count) return true;
        ::Sleep(50);
    }
    return false;
}

bool WaitForHostWindow() { return WaitForHostWindows(1); }

void EndRunningHosts() {
    // Loops until no host window is left; each pass waits for its host to exit, or FindWindowW
    // would find the same window again.
    while (HWND window = ::FindWindowW(kHostWindowClass, nullptr)) {
        DWORD processId = 0;
        ::GetWindowThreadProcessId(window, &processId);
        const UniqueHandleObject process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
        // A host that cannot be opened ends the loop, which would otherwise spin on its window.
        if (!process) return;
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        // A close request comes first, with 5 seconds to act on it, then termination.
        if (::WaitForSingleObject(process.get(), 5000) != WAIT_OBJECT_0) ::TerminateProcess(process.get(), 0);
        ::WaitForSingleObject(process.get(), kHangGuardMs);
    }
}

void SetUninstallValue(DWORD type, const void* data, DWORD size) {
    UniqueRegKey key;
    // KEY_WOW64_32KEY writes the 32-bit view. A failing ASSERT returns from this helper only; the
    // test is marked failed and goes on.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHostUninstallKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                                key.put(), nullptr),
              ERROR_SUCCESS);
    // Type and bytes are passed as they are, so a test can store a value of any type and size.
    ASSERT_EQ(::RegSetValueExW(key.get(), kUninstallStringValue, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

void SetUninstallValueIn64BitView(const std::wstring& value) {
    UniqueRegKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHostUninstallKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                                key.put(), nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating null: "ab" takes (2 + 1) * 2 = 6 bytes.
    ASSERT_EQ(::RegSetValueExW(key.get(), kUninstallStringValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void RemoveUninstallEntry() {
    // Deletes the key in both views, ignoring failures such as a key that is not there.
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kHostUninstallKey, view, 0);
}

namespace {

constexpr wchar_t kMachineEnvironmentKey[] = L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr wchar_t kInstallerFolderVariable[] = L"KELVANE_STANDIN_INSTALLER_FOLDER";

// One of the machine's environment variables, which the installer's environment is made of;
// removed when value is empty.
void SetMachineVariable(const wchar_t* name, const std::wstring& value) {
    UniqueRegKey key;
    // Without write access to the key, nothing changes and no error is raised.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) return;
    if (value.empty())
        ::RegDeleteValueW(key.get(), name);
    else
        ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

bool EndProcessesOf(const std::wstring& program) {
    const UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{sizeof entry};
    bool found = false;
    for (bool more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        const UniqueHandleObject process(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        // Processes that cannot be opened or queried are skipped; the full image path is compared
        // without regard to case.
        if (!process || !::QueryFullProcessImageNameW(process.get(), 0, image, &size) || ::lstrcmpiW(image, program.c_str()) != 0)
            continue;
        found = true;
        ::TerminateProcess(process.get(), 0);
        ::WaitForSingleObject(process.get(), kHangGuardMs);
    }
    return found;
}

std::wstring PendingRenames() {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                        key.put()) != ERROR_SUCCESS)
        return {};
    // Room for 65536 characters; a larger or missing value gives an empty text.
    std::vector<wchar_t> value(65536);
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()),
                           &size) != ERROR_SUCCESS)
        return {};
    // size is in bytes and includes the terminating nulls of the multi-string.
    std::wstring text(value.data(), size / sizeof(wchar_t));
    // Nulls become "|" so the list reads as one string: "A\0B\0\0" gives "A|B||".
    std::replace(text.begin(), text.end(), L'\0', L'|');
    return text;
}

void ExpectStopped(const KelvanewRun& run, const std::string& lines, DWORD exitValue) {
    // A stop prints its lines followed by the pause, and the run consumes exactly kFirstInputLine
    // bytes of input.
    EXPECT_EQ(run.output, lines + kPause);
    EXPECT_EQ(run.inputConsumed, kFirstInputLine);
    EXPECT_EQ(run.exitCode, exitValue);
}

std::wstring AsElevatedPart(const std::wstring& arguments) {
    int count = 0;
    // A program name goes first because CommandLineToArgvW parses the first word by different
    // rules.
    const UniqueLocalMemory owner(::CommandLineToArgvW((L"Kelvanew.exe " + arguments).c_str(), &count));
    const auto* split = static_cast<wchar_t* const*>(owner.get());
    std::wstring text;
    // Always five quoted arguments, with missing ones left empty and extra ones dropped: "C:\x" D1
    // install gives "C:\x" "D1" "install" "" "" before the mark.
    for (int i = 1; i <= 5; ++i) text += L"\"" + std::wstring(i < count ? split[i] : L"") + L"\" ";
    return text + kElevatedPartMark;
}

DWORD ReportedParent(const std::string& report) {
    const size_t line = report.find("parent\t");
    // The number starts 7 characters on, after "parent" and the tab; "parent\t1234\n" gives 1234,
    // and a report without that line gives 0.
    return line == std::string::npos ? 0 : std::stoul(report.substr(line + 7));
}

void UpdaterRunTest::SetUp() {
    // Ends hosts and removes the entry an earlier test may have left.
    EndRunningHosts();
    RemoveUninstallEntry();
    ::CreateDirectoryW((folder_ / L"download").c_str(), nullptr);
    ::CreateDirectoryW((folder_ / L"B2").c_str(), nullptr);
    // The installer runs from a copy elsewhere, with the machine's environment and nothing of
    // this process's: its mode and records stay in the download folder.
    SetMachineVariable(kInstallerFolderVariable, folder_ / L"download");
}

void UpdaterRunTest::TearDown() {
    // An empty value removes the machine variable.
    SetMachineVariable(kInstallerFolderVariable, L"");
    EndRunningHosts();
    RemoveUninstallEntry();
}

std::wstring UpdaterRunTest::Installer(const std::wstring& name) const { return folder_ / (L"download\\" + name); }
std::wstring UpdaterRunTest::Host() const { return folder_ / L"B2\\B2.exe"; }

void UpdaterRunTest::PlaceInstaller(const std::wstring& mode) const {
    ASSERT_TRUE(::CopyFileW(WinePath(INSTALLER_PATH).c_str(), Installer().c_str(), FALSE));
    // The mode file is written only for a non-empty mode.
    if (!mode.empty()) testing::WriteBytes(folder_ / L"download\\installer-mode.txt", ToUtf8(mode));
}

void UpdaterRunTest::PlaceOldHost() const { ASSERT_TRUE(::CopyFileW(WinePath(OLD_HOST_PATH).c_str(), Host().c_str(), FALSE)); }
void UpdaterRunTest::RegisterHost() const {
    const std::wstring value = folder_ / L"B2\\Uninst.exe /U";
    // REG_SZ with the terminating null counted, in the 32-bit view that SetUninstallValue uses.
    SetUninstallValue(REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::string UpdaterRunTest::InstallerReceived() const {
    const std::wstring record = folder_ / L"download\\installer-received.txt";
    // kNotStarted lets a missing record be told apart from an empty one.
    return ::GetFileAttributesW(record.c_str()) == INVALID_FILE_ATTRIBUTES ? kNotStarted : testing::ReadBytes(record);
}

std::vector<std::wstring> UpdaterRunTest::InstallerStartRecord() const {
    const std::string record = testing::ReadBytes(folder_ / L"download\\installer-started.txt");
    std::vector<std::wstring> lines;
    // Only lines ended by a newline count; a last line without one is dropped.
    for (size_t start = 0, end; (end = record.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(ToWide(record.substr(start, end - start), CP_UTF8));
    // Pads or cuts the list to four lines, so InstallerStarted and InstallerTempFolders can index
    // 0 to 3 even when the record is missing.
    lines.resize(4);
    return lines;
}

std::vector<std::wstring> UpdaterRunTest::InstallerEnvironment() const {
    const std::string record = testing::ReadBytes(folder_ / L"download\\installer-environment.txt");
    std::vector<std::wstring> entries;
    for (size_t start = 0, end; (end = record.find('\n', start)) != std::string::npos; start = end + 1)
        entries.push_back(ToWide(record.substr(start, end - start), CP_UTF8));
    return entries;
}

std::pair<std::wstring, std::wstring> UpdaterRunTest::InstallerStarted() const {
    const std::vector<std::wstring> record = InstallerStartRecord();
    return {record[0], record[1]};
}

std::pair<std::wstring, std::wstring> UpdaterRunTest::InstallerTempFolders() const {
    const std::vector<std::wstring> record = InstallerStartRecord();
    return {record[2], record[3]};
}

std::wstring UpdaterRunTest::InstallerDigest(DigestAlgorithm algorithm) const {
    // Opened sharing read access only, so while another process has the file open for writing the
    // open fails and the digest is empty.
    const UniqueFile file(::CreateFileW(Installer().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return file ? DigestOfOpenFile(file.get(), algorithm) : L"";
}

bool UpdaterRunTest::WaitForOutput(const std::string& bytes) const {
    for (DWORD waited = 0; waited < kHangGuardMs; waited += 10) {
        // Reads while the updater may still be writing, which works because stdout.txt was opened
        // sharing read access.
        if (testing::ReadBytes(folder_ / L"stdout.txt").find(bytes) != std::string::npos) return true;
        ::Sleep(10);
    }
    return false;
}

KelvanewRun UpdaterRunTest::RunKelvanew(const std::wstring& arguments, const std::function<void()>& whileRunning,
                                        const char* program) const {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    // The same input is written afresh for each run.
    testing::WriteBytes(folder_ / L"stdin.txt", kInput);
    const UniqueFile input(
        ::CreateFileW((folder_ / L"stdin.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable, OPEN_EXISTING, 0, nullptr));
    // CREATE_ALWAYS empties the output of any earlier run.
    UniqueFile output(::CreateFileW((folder_ / L"stdout.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                    CREATE_ALWAYS, 0, nullptr));
    KelvanewRun run;
    // If either file cannot be opened, the run comes back with its default values.
    if (!input || !output) return run;
    const UniqueHandleObject process =
        testing::StartProcess(L"\"" + WinePath(program) + L"\" " + arguments, input.get(), output.get());
    // Runs while the process is alive, before the wait, so a test can act during the run.
    if (whileRunning) whileRunning();
    run.exitCode = testing::WaitForExit(process.get());
    LARGE_INTEGER position{};
    ::SetFilePointerEx(input.get(), LARGE_INTEGER{}, &position, FILE_CURRENT);
    run.inputConsumed = position.QuadPart;
    // Closes the write handle before the output is read back.
    output.reset();
    run.output = testing::ReadBytes(folder_ / L"stdout.txt");
    return run;
}

KelvanewRun UpdaterRunTest::RunElevatedPart(const std::wstring& arguments, const std::function<void()>& whileRunning,
                                            const char* program) const {
    return RunKelvanew(AsElevatedPart(arguments), whileRunning, program);
}

std::string UpdaterRunTest::RunAsThePlugInDoes(const std::wstring& arguments, const std::function<void()>& whileRunning) {
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", (folder_ / L"transcript.txt").c_str());
    ::SetEnvironmentVariableW(L"KELVANE_STANDIN_REPORT", (folder_ / L"host-report.txt").c_str());
    std::wstring commandLine = L"\"" + WinePath(KELVANEW_TEST_COPY_PATH) + L"\" " + arguments;
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION started{};
    // The variables are set only around CreateProcessW, which passes this process's environment to
    // the child, and they are cleared right after so no later process inherits them.
    // DETACHED_PROCESS gives the child no console.
    const bool ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                                     &startup, &started);
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", nullptr);
    ::SetEnvironmentVariableW(L"KELVANE_STANDIN_REPORT", nullptr);
    if (!ok) return "(not started)";
    ::CloseHandle(started.hThread);
    const UniqueHandleObject process(started.hProcess);
    // Kept for EndElevatedPart, which looks for a child of this process.
    unelevatedPartId_ = started.dwProcessId;
    if (whileRunning) whileRunning();
    EXPECT_EQ(testing::WaitForExit(process.get()), 0u);
    return testing::ReadBytes(folder_ / L"transcript.txt");
}

bool UpdaterRunTest::EndElevatedPart(DWORD exitValue) const {
    for (DWORD waited = 0; waited < kHangGuardMs; waited += 50) {
        const UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{sizeof entry};
        for (bool more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
             more = ::Process32NextW(snapshot.get(), &entry)) {
            // Only a process whose parent is the unelevated part counts.
            if (entry.th32ParentProcessID != unelevatedPartId_) continue;
            const UniqueHandleObject process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
            // The first such child decides the result: true only if it could be opened, was
            // terminated with exitValue and was seen to end.
            return process && ::TerminateProcess(process.get(), exitValue) &&
                   ::WaitForSingleObject(process.get(), kHangGuardMs) == WAIT_OBJECT_0;
        }
        ::Sleep(50);
    }
    // No child appeared within kHangGuardMs.
    return false;
}

std::string UpdaterRunTest::HostReport() const {
    const std::wstring report = folder_ / L"host-report.txt";
    return ::GetFileAttributesW(report.c_str()) == INVALID_FILE_ATTRIBUTES ? "" : testing::ReadBytes(report);
}

std::string UpdaterRunTest::InstalledLines() const {
    // The console lines of a run that installs, in their order, encoded by Lines.
    return Lines({L"Kelvane", Installer() + L"...OK", L"Becky!を終了中です...", L"インストール中です...",
                  L"インストールを行ってください。", L"インストール終了"});
}

}  // namespace kelvane::testing_updater
