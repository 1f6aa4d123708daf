#pragma once

// Date-time values as the system keeps them (days since 30 December 1899, local time) and
// their formatting with date and time pictures.

#include <string>

namespace autostudy {

// Formats a date-time value (days since 30 December 1899, local time) with a date picture and a
// time picture in the system's picture syntax (yyyy, MM, dd, HH, hh, mm, ss, tt, ...). An empty
// picture gives an empty part; force24Hour makes hh run from 00 to 23. locale 0 is the user's
// default and the only one supported. Empty when the value is not a representable date.
std::string FormatDateTime(double value, const std::string& datePicture,
                           const std::string& timePicture, bool force24Hour, int locale);

// The current local time as a date-time value for FormatDateTime.
double CurrentDateTime();

}  // namespace autostudy
