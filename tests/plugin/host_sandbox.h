// Real loads of the plug-in: a folder of its own per test with a copy of a stand-in host and
// the library in its "PlugIns" folder, the host run with a script, its report read back.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kelvane::testing_host {

using ReportLine = std::vector<std::wstring>;

struct HostRun {
    DWORD exitCode = 0;
    std::vector<ReportLine> lines;

    // Lines whose first fields are these.
    std::vector<ReportLine> Find(const std::vector<std::wstring>& prefix) const;
    bool Has(const std::vector<std::wstring>& prefix) const { return !Find(prefix).empty(); }
    // The report line of the control with this id in the last "dump", if any.
    ReportLine Control(int id) const;
    std::wstring Text() const;  // the whole report, for failure messages
};

enum class Launch {
    Plain,
    UnderDebugger,  // the test program debugs the host while it runs
};

class HostSandbox {
public:
    // variant: "old", "new", "no_setstatus" or "no_connect"; hostName: the executable's name in
    // the sandbox (a name of its own lets the Wine version be set for it alone); folderName: the
    // name of the host's folder (default: the test's).
    explicit HostSandbox(const std::string& variant, const std::wstring& hostName = L"B2.exe",
                         const std::filesystem::path& library = PluginLibrary(), const std::wstring& folderName = L"");
    ~HostSandbox();
    HostSandbox(const HostSandbox&) = delete;
    HostSandbox& operator=(const HostSandbox&) = delete;

    // Generous: only a hung host reaches it; a passing run ends in a second or two.
    static constexpr DWORD kDefaultTimeLimitMs = 60000;

    // Runs the host until it ends; the script's actions are tab-separated fields per line. A host
    // still running after timeLimitMs ends itself (a "watchdog" line in the report). Runs with
    // names of their own have script and report files of their own, so that they may run at once.
    HostRun Run(const std::vector<std::wstring>& script, const std::wstring& extraOptions = L"", Launch launch = Launch::Plain,
                DWORD timeLimitMs = kDefaultTimeLimitMs, const std::wstring& runName = L"") const;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path PluginsFolder() const { return root_ / L"PlugIns"; }

    static std::filesystem::path PluginLibrary();
    static std::filesystem::path TestCopyLibrary();
    static std::filesystem::path BuildPath(const char* unixPath);

private:
    std::filesystem::path root_;
    std::wstring hostName_;
};

// Sets an environment variable for the hosts started while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const std::wstring& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const wchar_t* name_;
};

// While it lives, the shell opens web addresses with the recorder instead of a browser, which
// appends each address to the record file of the hosts started meanwhile. The shell keeps the
// recorder afterwards: the Wine prefix is the test run's own, and without a record file set the
// recorder does nothing.
class RecordedWebAddresses {
public:
    explicit RecordedWebAddresses(const std::filesystem::path& record);
    RecordedWebAddresses(const RecordedWebAddresses&) = delete;
    RecordedWebAddresses& operator=(const RecordedWebAddresses&) = delete;

    // The addresses opened so far, one per line; waits a while for the first, which comes from
    // another process.
    std::wstring Opened() const;
    // The same without waiting: for a test that expects nothing to be opened.
    std::wstring OpenedByNow() const;

private:
    std::filesystem::path record_;
    ScopedEnvironment environment_;
};

// The Windows version that Wine reports to the programs of this name.
void SetWineVersionFor(const std::wstring& executableName, const std::wstring& version);

}  // namespace kelvane::testing_host
