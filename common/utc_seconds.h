// A moment as the system's clock and the pages' claims both give it.
#pragma once

#include <cstdint>

namespace kelvane {

// Seconds since 1970-01-01T00:00:00Z.
using UtcSeconds = int64_t;

}  // namespace kelvane
