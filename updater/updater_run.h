// One run of the updater: check the arguments, close the host, install, verify, restart.
#pragma once

#include <string>
#include <vector>

#include "console.h"

namespace kelvane {

// Every failure is reported on the console and followed by the pause; nothing is retried or
// undone. Raises only a ConsoleError (the console is gone) or what no step expects.
void RunUpdater(Console& console, const std::vector<std::wstring>& commandLine);

}  // namespace kelvane
