// The checks the updater's arguments pass before anything else happens.
#pragma once

#include <functional>
#include <string>

#include "common/updater_command_line.h"

namespace kelvane {

enum class ArgumentVerdict {
    EndQuietly,        // no installer path: nothing to do, nothing to say
    InstallerMissing,  // no file at the installer path
    NotAnInstaller,    // the file name part is no plain name (IsUsableInstallerFileName): not "bk" first and
                       // ".exe" last, a trailing dot or blank, a device name
    WrongUsage,        // command word not "install", no expected digest, an installer digest
                       // that names no algorithm, or, when pages must be signed, one that is no
                       // SHA-256
    Accepted,
};

// Checks in the order in which the failures are reported; fileExists is asked only about a
// non-empty installer path. Without signed pages an empty installer digest is no digest:
// nothing to check; with them (the build trusts publishers' keys) it must be a SHA-256.
ArgumentVerdict CheckArguments(const UpdaterArguments& arguments, const std::function<bool(const std::wstring&)>& fileExists,
                               bool signedPages);

// The line that tells a refusal (a verdict other than EndQuietly and Accepted).
std::wstring ArgumentRefusal(ArgumentVerdict verdict, const UpdaterArguments& arguments);

// "s" when the silent flag holds any text, else empty.
std::wstring InstallerParameters(const UpdaterArguments& arguments);

// Both parts run the next two first, against the files and the registry as they are now. They
// read the machine, so they live outside the portable library (updater_arguments_on_disk.cpp).

// CheckArguments against the files on disk and the keys the build trusts.
ArgumentVerdict CheckArgumentsOnDisk(const UpdaterArguments& arguments);

// Looks the host up through its uninstall entry as it is now, so that the entry's own refusals (a
// value that is no text, a variable other than the system folders') come with the arguments',
// before anybody is asked for rights or anything is closed: raises their DisplayableError. The
// host is looked up again once installed.
void CheckUninstallEntry();

}  // namespace kelvane
