/*
 * Gives each test its own folder under the temp path, holding a copy of a host build and the
 * plug-in library in its "PlugIns" folder. Run writes the script as a UTF-8 file, starts the host
 * with the script, report and watchdog options, and waits for it to end, optionally while
 * debugging it. It then reads the tab-separated UTF-8 report back into a HostRun's lines. The
 * remaining helpers change the process environment and the registry: a scoped environment
 * variable, a recorder registered as the http and https opener, and the Windows version Wine
 * reports to one executable.
 */
#include "tests/plugin/host_sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/code_page_text.h"
#include "common/environment_variable.h"
#include "common/integer_text.h"
#include "common/unique_handle.h"
#include "common/utf8_text.h"

namespace kelvane::testing_host {
namespace fs = std::filesystem;
namespace {

// Beyond the host's own watchdog, the test waits this much longer before it ends the process.
constexpr DWORD kWatchdogGraceMs = 30000;

// Every tab ends a field, so "a\t\tb" gives {"a", "", "b"}, a trailing tab gives a trailing empty
// field, and an empty line gives one empty field.
std::vector<std::wstring> SplitTabs(const std::wstring& line) {
    std::vector<std::wstring> fields;
    std::wstring::size_type start = 0;
    for (std::wstring::size_type tab; (tab = line.find(L'\t', start)) != std::wstring::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// When the report file is missing, nothing is read, so the run has no lines.
std::vector<ReportLine> ReadReport(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::wstringstream text(ToWide(bytes.str(), CP_UTF8));
    std::vector<ReportLine> lines;
    for (std::wstring line; std::getline(text, line);) lines.push_back(SplitTabs(line));
    return lines;
}

// Serves the debug events of the started host until it ends; false when it does not end in time.
bool DebugUntilExit(DWORD waitMs) {
    // WaitForDebugEvent gives up after a second, so the deadline is checked at least once a second
    // even while the host is quiet.
    const ULONGLONG deadline = ::GetTickCount64() + waitMs;
    DEBUG_EVENT event;
    while (::GetTickCount64() < deadline) {
        if (!::WaitForDebugEvent(&event, 1000)) continue;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            // The debug API hands the debugger these file handles, and each one is closed here.
            if (event.u.CreateProcessInfo.hFile) ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The program's own handlers deal with its exceptions; only the loader's breakpoint is ours.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        // The exit event is continued before returning, so the process can finish ending.
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) return true;
    }
    return false;
}

}  // namespace

// Only the leading fields are compared, so an empty prefix matches every line.
std::vector<ReportLine> HostRun::Find(const std::vector<std::wstring>& prefix) const {
    std::vector<ReportLine> found;
    for (const ReportLine& line : lines) {
        if (line.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), line.begin())) found.push_back(line);
    }
    return found;
}

// The last match is taken, so the latest "dump" wins; with no match the line is empty.
ReportLine HostRun::Control(int id) const {
    const std::vector<ReportLine> controls = Find({L"control", std::to_wstring(id)});
    return controls.empty() ? ReportLine{} : controls.back();
}

std::wstring HostRun::Text() const {
    std::wstring text;
    for (const ReportLine& line : lines) {
        for (const std::wstring& field : line) text += field + L" | ";
        text += L"\n";
    }
    return text;
}

// Maps a Unix path onto the Z: drive, e.g. "/b/x.dll" becomes "Z:\b\x.dll".
fs::path HostSandbox::BuildPath(const char* unixPath) {
    std::wstring path = L"Z:" + ToWide(unixPath, CP_UTF8);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

namespace {
// The release tests run the load rows with the i686 hosts and the packed library: the test program
// stays a 64-bit one, and only the hosts it starts run under emulation. The variable names a Linux
// path in place of the build's.
fs::path BuildPathUnlessOverridden(const wchar_t* variable, const char* builtPath) {
    // An empty or unset variable falls back to the built path; a set value goes back to UTF-8
    // because BuildPath takes narrow text.
    const std::wstring value = EnvironmentVariable(variable);
    return HostSandbox::BuildPath(value.empty() ? builtPath : ToUtf8(value).c_str());
}
}  // namespace

fs::path HostSandbox::PluginLibrary() {
    return BuildPathUnlessOverridden(L"KELVANE_TEST_PLUGIN_LIBRARY", KELVANE_PLUGIN_LIBRARY);
}
fs::path HostSandbox::TestCopyLibrary() { return BuildPath(KELVANE_TEST_COPY_LIBRARY); }

HostSandbox::HostSandbox(const std::string& variant, const std::wstring& hostName, const fs::path& library,
                         const std::wstring& folderName)
    : hostName_(hostName) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterized tests have '/' in their names, which becomes '_' so the name stays a single
    // folder.
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    root_ = fs::path(temp) / L"kelvane_hosts" / (folderName.empty() ? fs::path(name) : fs::path(folderName));
    // Clears whatever an earlier run of the same test left behind.
    fs::remove_all(root_);
    fs::create_directories(PluginsFolder());
    fs::copy_file(BuildPathUnlessOverridden(L"KELVANE_TEST_HOST_BUILD_DIR", KELVANE_HOST_BUILD_DIR) / variant / L"B2.exe",
                  root_ / hostName_);
    fs::copy_file(library, PluginsFolder() / L"Kelvane.dll");
}

HostSandbox::~HostSandbox() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when something in the folder
    // cannot be removed.
    fs::remove_all(root_, ignored);
}

HostRun HostSandbox::Run(const std::vector<std::wstring>& script, const std::wstring& extraOptions, Launch launch,
                         DWORD timeLimitMs, const std::wstring& runName) const {
    const DWORD waitMs = timeLimitMs + kWatchdogGraceMs;
    // A run named "first" uses "script-first.txt" and "report-first.txt".
    const std::wstring suffix = runName.empty() ? L"" : L"-" + runName;
    const fs::path scriptPath = root_ / (L"script" + suffix + L".txt");
    const fs::path reportPath = root_ / (L"report" + suffix + L".txt");
    {
        std::ofstream file(scriptPath, std::ios::binary | std::ios::trunc);
        for (const std::wstring& line : script) file << ToUtf8(line) << "\n";
    }
    // extraOptions goes last and unquoted, e.g. "--close-at-once".
    std::wstring commandLine = L"\"" + (root_ / hostName_).wstring() + L"\" --script \"" + scriptPath.wstring() +
                               L"\" --report \"" + reportPath.wstring() + L"\" --watchdog-ms " + std::to_wstring(timeLimitMs) +
                               L" " + extraOptions;
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    HostRun run;
    const DWORD creationFlags = launch == Launch::UnderDebugger ? DEBUG_ONLY_THIS_PROCESS : 0;
    // CreateProcessW may write into the command line, hence the string's own buffer; the host
    // starts in the sandbox root and inherits this process's environment.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, creationFlags, nullptr, root_.c_str(), &startup,
                          &process)) {
        ADD_FAILURE() << "the host did not start: " << ::GetLastError();
        return run;
    }
    const UniqueHandleObject processHandle(process.hProcess), threadHandle(process.hThread);
    // A debugged host must have its events served or it stalls; a plain host is only waited for.
    const bool ended = launch == Launch::UnderDebugger ? DebugUntilExit(waitMs) : true;
    // On a timeout the host is ended, and its exit code and report are still read, so failure
    // messages show what it wrote.
    if (!ended || ::WaitForSingleObject(process.hProcess, waitMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
        ADD_FAILURE() << "the host did not end";
    }
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    run.lines = ReadReport(reportPath);
    return run;
}

// name is kept as a pointer, not copied, so it must outlive the object.
ScopedEnvironment::ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    ::SetEnvironmentVariableW(name, value.c_str());
}

// Deletes the variable; any value it had before is not restored.
ScopedEnvironment::~ScopedEnvironment() { ::SetEnvironmentVariableW(name_, nullptr); }

RecordedWebAddresses::RecordedWebAddresses(const fs::path& record)
    : record_(record), environment_(L"KELVANE_URL_RECORD", record.wstring()) {
    // The shell puts the address it opens in place of "%1".
    const std::wstring command = L"\"" + HostSandbox::BuildPath(KELVANE_URL_RECORDER).wstring() + L"\" \"%1\"";
    // The size passed counts the terminating null, in bytes.
    for (const wchar_t* key : {L"http\\shell\\open\\command", L"https\\shell\\open\\command"}) {
        ::RegSetKeyValueW(HKEY_CLASSES_ROOT, key, nullptr, REG_SZ, command.c_str(),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
}

std::wstring RecordedWebAddresses::Opened() const {
    // Polls for up to 300 × 100 ms = 30 s, and stops once the file exists even if more addresses
    // may follow.
    for (int attempt = 0; attempt < 300 && !fs::exists(record_); ++attempt) ::Sleep(100);
    return OpenedByNow();
}

std::wstring RecordedWebAddresses::OpenedByNow() const {
    // With no record file yet the result is empty text.
    std::ifstream file(record_, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return ToWide(bytes.str(), CP_UTF8);
}

void SetWineVersionFor(const std::wstring& executableName, const std::wstring& version) {
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" + executableName;
    // Wine reads this per-executable value under AppDefaults; on failure, ASSERT_EQ ends the
    // function at once.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Version", REG_SZ, version.c_str(),
                                static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

}  // namespace kelvane::testing_host
