/*
 * Decides whether the periodic trigger may start a check, using a date comparison on packed day
 * stamps and a one-in-five draw. The text overload parses both values first and runs the numeric
 * test only when both are whole numbers.
 */
#include "plugin/entry/check_schedule.h"

#include "common/integer_text.h"

namespace kelvane {
namespace {

constexpr uint64_t kDrawChoices = 5;
constexpr uint64_t kWinningDraw = 3;

}  // namespace

bool IsCheckDue(int32_t days, int32_t checkTime, int32_t today) noexcept {
    // Unsigned arithmetic wraps without overflow; the result is read back as signed.
    const uint32_t due = static_cast<uint32_t>(days) * static_cast<uint32_t>(kDayStampFactor) + static_cast<uint32_t>(checkTime);
    return static_cast<int32_t>(due) <= today;
}

bool IsCheckDue(std::wstring_view daysText, std::wstring_view checkTimeText, int32_t today) noexcept {
    const auto days = ParseInt32(daysText);
    const auto checkTime = ParseInt32(checkTimeText);
    return days && checkTime && IsCheckDue(*days, *checkTime, today);
}

// Multiplying by 5 and keeping the top 32 bits maps the draw evenly onto 0 to 4. For example, draw
// 0xC0000000 gives 0x3C0000000 >> 32 = 3, which starts a check.
bool DrawStartsCheck(uint32_t draw) noexcept { return ((kDrawChoices * draw) >> 32) == kWinningDraw; }

}  // namespace kelvane
