// The periodic trigger's rule: when a check is due, and the draw that starts one.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/utf8_text.h"
#include "plugin/check/file_date_stamp.h"
#include "plugin/entry/check_schedule.h"

namespace kelvane {
namespace {

int32_t Stamp(int year, int month, int day) { return FileDateStamp({year, month, day}); }

TEST(CheckSchedule, IsDueFromTheDayTheIntervalHasPassedWithTheDayFieldCarryingIntoTheMonth) {
    const struct {
        CalendarDate stored;
        int days;
        CalendarDate lastNotDue;
        CalendarDate firstDue;
    } cases[] = {
        {{2026, 1, 10}, 7, {2026, 1, 16}, {2026, 1, 17}},
        {{2026, 1, 30}, 7, {2026, 2, 4}, {2026, 2, 5}},
        {{2026, 2, 28}, 7, {2026, 3, 2}, {2026, 3, 3}},
        {{2026, 12, 16}, 1, {2026, 12, 16}, {2026, 12, 17}},  // checked today, one day: due tomorrow
        {{2026, 12, 30}, 3, {2026, 12, 31}, {2027, 1, 1}},
        {{2044, 1, 10}, 7, {2044, 1, 16}, {2044, 1, 17}},  // negative stamps compare the same
    };
    for (const auto& row : cases) {
        const int32_t stored = FileDateStamp(row.stored);
        EXPECT_FALSE(IsCheckDue(row.days, stored, FileDateStamp(row.lastNotDue))) << row.stored.month << "/" << row.stored.day;
        EXPECT_TRUE(IsCheckDue(row.days, stored, FileDateStamp(row.firstDue))) << row.stored.month << "/" << row.stored.day;
    }
}

TEST(CheckSchedule, ReadsTheStoredTextsAndTakesWhatIsNoWholeNumberAsNotDue) {
    const int32_t today = Stamp(2026, 12, 16);
    const struct {
        std::wstring_view days;
        std::wstring_view checkTime;
        bool due;
    } cases[] = {
        {L"7", L"0", true},            // never checked
        {L"1", L"1569718272", false},  // today's stamp
        {L"7", L"1569193984", true},   // 2026-12-08
        {L"", L"0", false},            // no interval chosen
        {L"7", L"", false},
        {L"7", L"yesterday", false},
        {L"7", L"1.5", false},
        {L"7", L"99999999999", false},
        // The 32-bit sum wraps below today: due, as the stored value has always made it.
        {L"7", L"2147483647", true},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(IsCheckDue(row.days, row.checkTime, today), row.due) << ToUtf8(row.days) << " " << ToUtf8(row.checkTime);
    }
}

TEST(CheckSchedule, OneDrawInFiveStartsACheck) {
    // The draw's range split in five equal parts; only the fourth wins. Its bounds are
    // ceil(3 * 2^32 / 5) and ceil(4 * 2^32 / 5).
    const uint32_t fourthStarts = 0x9999999A, fifthStarts = 0xCCCCCCCD;
    EXPECT_FALSE(DrawStartsCheck(0));
    EXPECT_FALSE(DrawStartsCheck(fourthStarts - 1));
    EXPECT_TRUE(DrawStartsCheck(fourthStarts));
    EXPECT_TRUE(DrawStartsCheck(fifthStarts - 1));
    EXPECT_FALSE(DrawStartsCheck(fifthStarts));
    EXPECT_FALSE(DrawStartsCheck(UINT32_MAX));
}

}  // namespace
}  // namespace kelvane
