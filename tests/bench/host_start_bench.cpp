// The stand-in host from its process start to its first idle message loop (its plug-ins loaded
// and started, its windows painted), with the plug-in in its plug-ins folder against with an
// empty one. The host ends itself at that moment (--exit-when-idle), so a run is the time from
// the process's creation to its end.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "common/unique_handle.h"
#include "common/win32_error.h"
#include "tests/bench/bench_program.h"
#include "tests/bench/figures.h"
#include "tests/bench/stopwatch.h"

namespace kelvane::bench {
namespace {

constexpr DWORD kIdleExitCode = 5;  // the stand-in host's
constexpr DWORD kStartLimitMs = 60000;
constexpr double kTargetRatio = 1.05;

UniqueHandleObject StartHost(const std::wstring& host, const std::wstring& pluginsFolder) {
    std::wstring commandLine = L"\"" + host + L"\" --plugins \"" + pluginsFolder + L"\" --exit-when-idle";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(host.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        throw Win32Error(L"CreateProcessW " + host);
    ::CloseHandle(process.hThread);
    return UniqueHandleObject(process.hProcess);
}

// The host ended itself at its first idle loop, within the limit.
void CheckEndedIdle(HANDLE process, DWORD waited) {
    if (waited != WAIT_OBJECT_0) {
        ::TerminateProcess(process, 1);
        throw std::runtime_error("the host did not become idle within a minute");
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process, &exitCode);
    if (exitCode != kIdleExitCode)
        throw std::runtime_error("the host ended before its loop was idle, exit code " + std::to_string(exitCode));
}

double StartToIdleMs(const std::wstring& host, const std::wstring& pluginsFolder) {
    UniqueHandleObject process;
    DWORD waited = WAIT_FAILED;
    const double elapsed = MillisecondsOf([&] {
        process = StartHost(host, pluginsFolder);
        waited = ::WaitForSingleObject(process.get(), kStartLimitMs);
    });
    CheckEndedIdle(process.get(), waited);
    return elapsed;
}

void Run(const Arguments& arguments) {
    const std::wstring& host = arguments[0];
    const std::wstring& withPlugin = arguments[1];
    const std::wstring& withoutPlugins = arguments[2];
    const auto withIt = [&] { return StartToIdleMs(host, withPlugin); };
    const auto withoutIt = [&] { return StartToIdleMs(host, withoutPlugins); };
    // The first start of a session also starts Wine's desktop process.
    withoutIt();
    withIt();

    PairedRuns runs({"with the plug-in", "ms"}, {"without", "ms"});
    runs.Measure(PositiveCount(arguments[3]), withIt, withoutIt);
    runs.PrintRatio("host start to idle, with the plug-in against without", kTargetRatio);
}

}  // namespace
}  // namespace kelvane::bench

int wmain(int argc, wchar_t** argv) {
    using namespace kelvane::bench;
    return RunBenchmark({"host_start_bench HOST_EXE PLUGINS_FOLDER EMPTY_FOLDER PAIRS", 4, Run}, argc, argv);
}
