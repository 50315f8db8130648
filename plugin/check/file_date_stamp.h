// The file-date stamp: a date and time packed into 32 bits the way MS-DOS file dates are, the
// date in the upper half. The check stores today's stamp (at midnight) as the date of the last
// check that found a newer host, and the periodic trigger counts its interval from it.
#pragma once

#include <cstdint>

namespace kelvane {

struct CalendarDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
};

// Bits 31-25 the year minus 1980, 24-21 the month, 20-16 the day, the time (here 00:00:00)
// below. A year before 1980 or after 2107 gives 0; from 2044 on the stamp is negative.
int32_t FileDateStamp(const CalendarDate& date) noexcept;

}  // namespace kelvane
