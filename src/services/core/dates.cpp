/*
 * Converts between proleptic Gregorian year-month-day dates and Julian day numbers, with 0 as the
 * empty date. It also converts between those numbers and the stored "YYYYMMDD" text and the
 * "mm/dd/yy" display text. Every text reader ends in julian_from_civil, so a date that does not
 * exist comes back as 0, never as a wrong day. The clock functions turn the installed
 * clock_source()'s date and milliseconds into a Julian day, an "hh:mm:ss" text or seconds with
 * hundredths.
 */
#include "services/core/dates.h"

#include <cstdint>
#include <cstdio>

#include "base/byte_words.h"
#include "platform/clock.h"

namespace zirm {

namespace {

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

int to_int(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

bool is_valid_civil(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

// Example: 1 January 2000 gives a = 1, y = 6799 and m = 10, so 1 + 306 + 2481635 + 1699 - 67 + 16
// - 32045 = 2451545. January and February count as months 10 and 11 of the year before, which puts
// the leap day last.
int32_t julian_from_civil(int year, int month, int day) {
  if (!is_valid_civil(year, month, day)) return 0;
  // Fliegel and Van Flandern's formula for the Gregorian calendar.
  const int a = (14 - month) / 12;
  const int y = year + 4800 - a;
  const int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

CivilDate civil_from_julian(int32_t julian) {
  if (julian <= 0) return {};
  // The steps run in 64 bits because 4 * a would overflow an int for Julian numbers near the int32
  // limit.
  const int64_t a = int64_t{julian} + 32044;
  const int64_t b = (4 * a + 3) / 146097;
  const int64_t c = a - 146097 * b / 4;
  const int64_t d = (4 * c + 3) / 1461;
  const int64_t e = c - 1461 * d / 4;
  const int64_t m = (5 * e + 2) / 153;
  CivilDate out;
  out.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  out.month = static_cast<int>(m + 3 - 12 * (m / 10));
  out.year = static_cast<int>(100 * b + d - 4800 + m / 10);
  return out;
}

int day_of_week(int32_t julian) {
  if (julian <= 0) return 0;
  // Julian day 0 fell on a Monday; DOW() counts Sunday as 1.
  return static_cast<int>((julian + 1) % 7) + 1;
}

std::string date_to_dtos(int32_t julian) {
  if (julian <= 0) return std::string(8, ' ');
  const CivilDate c = civil_from_julian(julian);
  char buf[16];
  // Taking the year modulo 10000 keeps the text at eight characters.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year % 10000, c.month, c.day);
  return buf;
}

int32_t date_from_dtos(std::string_view s) {
  if (s.size() < 8) return 0;
  uint64_t w = byte_words::load_word(s.data());
  // Anything but eight digit bytes, blanks included, gives 0.
  if (byte_words::digit_bytes(w) != byte_words::kHighs) return 0;
  // The digits' values, then each pair of them as one number in 16 bits: the century,
  // the year in it, the month and the day.
  w -= byte_words::repeated('0');
  // Each byte times ten plus the byte after it puts a digit pair's value in the even bytes: with
  // '1' and '9' in bytes 0 and 1, byte 0 becomes 1 * 10 + 9 = 19. No sum exceeds 99, so no byte
  // carries into its neighbour, and the mask drops the odd bytes.
  w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
  const auto pair = [w](int i) { return static_cast<int>((w >> (16 * i)) & 0xFF); };
  return julian_from_civil(pair(0) * 100 + pair(1), pair(2), pair(3));
}

std::string date_to_display(int32_t julian) {
  if (julian <= 0) return "  /  /  ";
  const CivilDate c = civil_from_julian(julian);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", c.month, c.day, c.year % 100);
  return buf;
}

int32_t date_from_display(std::string_view s) {
  // Split on "/" into month, day and year, each trimmed of blanks.
  std::string_view parts[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // The year runs to the end of the text, and a missing slash gives 0.
    size_t slash = i < 2 ? s.find('/', start) : s.size();
    if (slash == std::string_view::npos) return 0;
    std::string_view p = s.substr(start, slash - start);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
    parts[i] = p;
    start = slash + 1;
  }
  // An empty part fails here, so the blank display form "  /  /  " reads as 0.
  if (!all_digits(parts[0]) || !all_digits(parts[1]) || !all_digits(parts[2])) return 0;
  int year = to_int(parts[2]);
  // A year of one or two digits falls in the 1900s, so "05" gives 1905; a year of three or four
  // digits is taken as written.
  if (parts[2].size() <= 2) year += 1900;
  return julian_from_civil(year, to_int(parts[0]), to_int(parts[1]));
}

int32_t today_julian() { return julian_of_local_date(clock_source().today()); }

int32_t julian_of_local_date(const LocalDate& date) { return julian_from_civil(date.year, date.month, date.day); }

std::string time_of_day_text() {
  const int64_t seconds = clock_source().ms_since_midnight() / 1000;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

// Both divisions truncate: 45296789 ms gives 4529678 hundredths, which is 45296.78 seconds.
double seconds_since_midnight() {
  // Whole hundredths, as the PC's clock counted them.
  return static_cast<double>(clock_source().ms_since_midnight() / 10) / 100.0;
}

}  // namespace zirm
