// When the periodic trigger starts a check by itself: the chosen number of days has passed
// since the stored check date, and a one-in-five draw succeeds.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvane {

// Days are added to the stored stamp times this. It is 65536 (one step of the day field) less
// one: against midnight stamps the small borrow from the time bits changes nothing, and a day
// field pushed past 31 carries into the month as the stored values have always done.
inline constexpr int32_t kDayStampFactor = 65535;

// Due when days × 65535 + checkTime, taken as the 32-bit signed result (wrapping as it does),
// is not above today's stamp.
bool IsCheckDue(int32_t days, int32_t checkTime, int32_t today) noexcept;

// The same from the texts as they stand: the chosen interval entry and the stored CheckTime.
// An interval or a CheckTime that is not a whole number (no entry chosen, a broken settings
// file) means not due: the trigger stays silent rather than report it every minute.
bool IsCheckDue(std::wstring_view daysText, std::wstring_view checkTimeText, int32_t today) noexcept;

// A uniform 32-bit draw made a number from 0 to 4; only 3 starts a check.
bool DrawStartsCheck(uint32_t draw) noexcept;

}  // namespace kelvane
