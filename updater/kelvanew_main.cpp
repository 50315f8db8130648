// Kelvanew: finishes an update that the plug-in prepared, reporting only on the console.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "common/boundary.h"
#include "common/unique_handle.h"
#include "console.h"
#include "updater_run.h"

namespace {

// Split the Windows way, as CommandLineToArgvW does: blanks separate, double quotes group.
std::vector<std::wstring> SplitCommandLine() {
    int count = 0;
    const kelvane::UniqueLocalMemory owner(::CommandLineToArgvW(::GetCommandLineW(), &count));
    const auto* arguments = static_cast<wchar_t* const*>(owner.get());
    if (!arguments) return {};
    return std::vector<std::wstring>(arguments, arguments + count);
}

// A failure that no step expected; when even the console is gone there is nobody left to tell.
void ReportOnConsole(const std::wstring& message) noexcept {
    try {
        kelvane::Console().WriteLine(message);
    } catch (...) {
    }
}

}  // namespace

int wmain(int, wchar_t*[]) {
    // Whatever happens, the exit code stays 0: success or failure shows only in the messages.
    kelvane::SetBoundaryReporter(&ReportOnConsole);
    kelvane::Guarded([] {
        kelvane::Console console;
        kelvane::RunUpdater(console, SplitCommandLine());
    });
    return 0;
}
