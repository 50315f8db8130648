#include "plugin/check/file_date_stamp.h"

namespace kelvane {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = kFirstYear + 127;

}  // namespace

int32_t FileDateStamp(const CalendarDate& date) noexcept {
    if (date.year < kFirstYear || date.year > kLastYear) return 0;
    const auto packedDate = static_cast<uint32_t>(((date.year - kFirstYear) << 9) | (date.month << 5) | date.day);
    // The year's top bit lands in the sign bit: the stamp wraps, as the stored values do.
    return static_cast<int32_t>(packedDate << 16);
}

}  // namespace kelvane
