// Which Windows the program runs on, as far as its callers need to know.
#pragma once

namespace kelvane {

// True when the system reports major version 6 (Vista) or later; false also when the version
// query fails.
bool IsVistaOrLater() noexcept;

}  // namespace kelvane
