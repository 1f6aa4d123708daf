#include "appcore/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace autostudy {
namespace {

struct CalendarFields {
  int year, month, day, weekday;  // weekday 0 = Sunday
  int hour, minute, second;
};

// Days since 30 December 1899 to a civil date (proleptic Gregorian).
bool ToCalendarFields(double value, CalendarFields& fields) {
  if (!std::isfinite(value)) return false;
  double wholeDays = std::floor(value);
  long long milliseconds = std::llround((value - wholeDays) * 86400000.0);
  if (milliseconds >= 86400000) {
    milliseconds -= 86400000;
    wholeDays += 1;
  }
  // 30 December 1899 is 25569 days before 1 January 1970.
  long long z = static_cast<long long>(wholeDays) - 25569 + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  fields.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  fields.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  long long year = yoe + era * 400 + (fields.month <= 2 ? 1 : 0);
  if (year < 100 || year > 9999) return false;
  fields.year = static_cast<int>(year);
  long long daysSinceEpoch = static_cast<long long>(wholeDays) - 25569;
  fields.weekday = static_cast<int>(((daysSinceEpoch % 7) + 11) % 7);  // 1970-01-01 was Thursday
  long long seconds = milliseconds / 1000;
  fields.hour = static_cast<int>(seconds / 3600);
  fields.minute = static_cast<int>(seconds / 60 % 60);
  fields.second = static_cast<int>(seconds % 60);
  return true;
}

std::string Digits(int value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Day and month names come from the C library, as the system's formatter would take them from
// the locale.
std::string CalendarName(const CalendarFields& fields, const char* format) {
  std::tm tm{};
  tm.tm_year = fields.year - 1900;
  tm.tm_mon = fields.month - 1;
  tm.tm_mday = fields.day;
  tm.tm_wday = fields.weekday;
  char buffer[50];
  size_t length = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, length);
}

// Expands one run of a picture letter, or returns false when the letter is not a field.
bool ExpandField(char letter, size_t count, const CalendarFields& f, bool force24Hour,
                 std::string& out) {
  switch (letter) {
    case 'h': {
      int hour = force24Hour ? f.hour : (f.hour % 12 == 0 ? 12 : f.hour % 12);
      out += Digits(hour, count >= 2 ? 2 : 1);
      return true;
    }
    case 'H':
      out += Digits(f.hour, count >= 2 ? 2 : 1);
      return true;
    case 'm':
      out += Digits(f.minute, count >= 2 ? 2 : 1);
      return true;
    case 's':
      out += Digits(f.second, count >= 2 ? 2 : 1);
      return true;
    case 't':
      if (!force24Hour) out += (f.hour < 12 ? "AM" : "PM");
      return true;
    case 'd':
      if (count <= 2)
        out += Digits(f.day, count);
      else
        out += CalendarName(f, count == 3 ? "%a" : "%A");
      return true;
    case 'M':
      if (count <= 2)
        out += Digits(f.month, count);
      else
        out += CalendarName(f, count == 3 ? "%b" : "%B");
      return true;
    case 'y':
      if (count <= 2)
        out += Digits(f.year % 100, count);
      else
        out += Digits(f.year, 4);
      return true;
    default:
      return false;
  }
}

// Applies a picture: runs of field letters are replaced, text in single quotes is copied
// without the quotes, everything else is copied as it is. Cut at 49 bytes like the system's
// 50-character buffer.
std::string ApplyPicture(const std::string& picture, const CalendarFields& fields,
                         bool force24Hour) {
  std::string out;
  for (size_t i = 0; i < picture.size();) {
    char c = picture[i];
    if (c == '\'') {
      size_t close = picture.find('\'', i + 1);
      if (close == std::string::npos) close = picture.size();
      out.append(picture, i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (!ExpandField(c, run, fields, force24Hour, out)) out.append(run, c);
    i += run;
  }
  if (out.size() > 49) out.resize(49);
  return out;
}

}  // namespace

std::string FormatDateTime(double value, const std::string& datePicture,
                           const std::string& timePicture, bool force24Hour, int /*locale*/) {
  CalendarFields fields{};
  if (!ToCalendarFields(value, fields)) return {};
  return ApplyPicture(datePicture, fields, false) + ApplyPicture(timePicture, fields, force24Hour);
}

double CurrentDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const double millisecond =
      static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // Local wall-clock time as days since 30 December 1899.
  const long long localSeconds = static_cast<long long>(seconds) + local.tm_gmtoff;
  return 25569.0 + (static_cast<double>(localSeconds) + millisecond / 1000.0) / 86400.0;
}

}  // namespace autostudy
