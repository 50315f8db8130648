// Whole days of UTC seconds: the publisher gives expiries in days, inspect counts what is left in
// days, and the test server's certificate lasts one.
#pragma once

#include "common/utc_seconds.h"

namespace kelvane::publish {

inline constexpr UtcSeconds kDay = 86400;

}  // namespace kelvane::publish
