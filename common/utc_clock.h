// The system's clock as the page claims compare it: seconds since 1970 in UTC.
#pragma once

#include "common/utc_seconds.h"

namespace kelvane {

UtcSeconds UtcNow() noexcept;

}  // namespace kelvane
