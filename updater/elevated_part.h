// The elevated part's run: check the arguments, close the host, install, verify.
#pragma once

#include <string>
#include <vector>

#include "updater/console.h"
#include "updater/updater_arguments.h"
#include "updater/updater_parts.h"

namespace kelvane {

// The arguments' checks against the files as they are now; both parts run them.
ArgumentVerdict CheckArgumentsOnDisk(const UpdaterArguments& arguments);

// Looks the host up through its uninstall entry as it is now, so that the entry's own refusals (a
// value that is no text, a variable other than the system folders') come with the arguments',
// before anybody is asked for rights or anything is closed: raises their DisplayableError. Both
// parts run it; the host is looked up again once installed.
void CheckUninstallEntry();

// Every failure is reported on the console and followed by the pause; nothing is retried or
// undone. Raises only a ConsoleError (the console is gone) or what no step expects.
ElevatedEnding RunElevatedPart(Console& console, const std::vector<std::wstring>& commandLine);

}  // namespace kelvane
