// The checks of the arguments that read the machine: outside the portable library.
#include "common/existing_file.h"
#include "common/uninstall_entry.h"
#include "updater/updater_arguments.h"
#include "updater/updater_keys.h"

namespace kelvane {

ArgumentVerdict CheckArgumentsOnDisk(const UpdaterArguments& arguments) {
    return CheckArguments(arguments, IsExistingFile, !UpdaterTrustedKeys().empty());
}

void CheckUninstallEntry() { FindHostExecutable(); }

}  // namespace kelvane
