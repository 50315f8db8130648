// Whether this process already runs with administrator rights: then it was started elevated by an
// older plug-in, which asked for "runas" itself, and no program it starts may inherit those rights.
#pragma once

namespace kelvane {

// From the process's token. Under Wine every process reports itself elevated, so the updater's
// test copy, never delivered, takes the answer from its test instead.
bool RunsElevated() noexcept;

}  // namespace kelvane
