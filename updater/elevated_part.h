// The elevated part's run: check the arguments, close the host, install, verify.
#pragma once

#include <string>
#include <vector>

#include "updater/console.h"
#include "updater/updater_parts.h"

namespace kelvane {

// Every failure is reported on the console and followed by the pause; nothing is retried or
// undone. Raises only a ConsoleError (the console is gone) or what no step expects.
ElevatedEnding RunElevatedPart(Console& console, const std::vector<std::wstring>& commandLine);

}  // namespace kelvane
