// Whether this process runs with more rights than the user's own programs: then an older plug-in,
// which asked for "runas" itself, started it elevated, and no program it starts may inherit them.
#pragma once

namespace kelvane {

// Elevated while the desktop shell, which runs with the user's own rights, is not. With UAC off
// both are, and the host started from here gets nothing the user's programs lack. Where no
// desktop shell can be found (another shell; Wine, where every process reports itself elevated
// anyway) false, as the updater always behaved. The updater's test copy, never delivered, takes
// the answer from its test instead.
bool RunsAboveTheUsersRights() noexcept;

}  // namespace kelvane
