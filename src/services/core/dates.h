// Calendar arithmetic on Julian day numbers, the runtime's representation of dates
// (0 is the empty date; 1 January 2000 is 2451545).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace zirm {

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// Julian day number of a proleptic Gregorian date; 0 when the date does not exist.
int32_t julian_from_civil(int year, int month, int day);
// The date of a Julian day number; all zero for 0 or a negative number.
CivilDate civil_from_julian(int32_t julian);
bool is_valid_civil(int year, int month, int day);
// Day of week, 1 = Sunday .. 7 = Saturday (DOW()); 0 for the empty date.
int day_of_week(int32_t julian);

// "YYYYMMDD", or eight blanks for the empty date: the stored form of a date field and
// what DTOS() returns.
std::string date_to_dtos(int32_t julian);
// Reads "YYYYMMDD"; blanks, zeros or a non-existent date give 0.
int32_t date_from_dtos(std::string_view s);
// "mm/dd/yy", or "  /  /  " for the empty date: the display form everywhere.
std::string date_to_display(int32_t julian);
// Reads "mm/dd/yy" (or with a four-digit year); a blank or invalid text gives 0.
// Two-digit years are in 1900-1999.
int32_t date_from_display(std::string_view s);

// DATE(): today's date as the installed clock gives it.
int32_t today_julian();

// The time of day of the installed clock: TIME()'s "hh:mm:ss", and SECONDS()'s seconds
// since midnight with hundredths.
std::string time_of_day_text();
double seconds_since_midnight();

// The Julian day of a local calendar date as the platform gives it (0 for none).
int32_t julian_of_local_date(const LocalDate& date);

}  // namespace zirm
