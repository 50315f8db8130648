// Kelvanew: finishes an update that the plug-in prepared, in two parts of one program (see
// updater_parts.h), reporting only on a console.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "common/boundary.h"
#include "common/unique_handle.h"
#include "updater/console.h"
#include "updater/elevated_part.h"
#include "updater/system_libraries.h"
#include "updater/unelevated_part.h"
#include "updater/updater_parts.h"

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

int ElevatedMain(const std::vector<std::wstring>& commandLine) {
    kelvane::SetBoundaryReporter(&ReportOnConsole);
    const uint32_t stopped = kelvane::ExitValueOf(kelvane::ElevatedEnding::Stopped);
    return static_cast<int>(kelvane::Guarded(stopped, [&] {
        kelvane::Console console;
        return kelvane::ExitValueOf(kelvane::RunElevatedPart(console, commandLine));
    }));
}

int UnelevatedMain(const std::vector<std::wstring>& commandLine) {
    kelvane::SetBoundaryReporter(&kelvane::TellOnOpenedConsole);
    kelvane::Guarded([&] { kelvane::RunUnelevatedPart(commandLine); });
    // The unelevated part's ending shows only in what it did and told.
    return 0;
}

}  // namespace

int wmain(int, wchar_t*[]) {
    kelvane::LoadLibrariesFromSystemFolderOnly();
    const std::vector<std::wstring> commandLine = SplitCommandLine();
    return kelvane::PartOf(commandLine) == kelvane::UpdaterPart::Elevated ? ElevatedMain(commandLine)
                                                                          : UnelevatedMain(commandLine);
}
