// The error log ZIRMERR.TXT in the current directory: one line per error,
// "Date: mm/dd/yy Time: hh:mm:ss ** Error: <message>" and a carriage return and line feed.
#pragma once

#include <string>

namespace zirm {

constexpr const char* kErrorLogName = "ZIRMERR.TXT";
// A log grown beyond this many bytes is started afresh before the next line.
constexpr long kErrorLogLimit = 32000;

// The line the log receives for a message, stamped with the current date and time.
std::string error_log_line(const std::string& message);

// Appends the line for a message to the log. With `show_progress` the steps are told at
// row 10, column 3 of the error panel (creating, appending, erasing a log that grew too
// large, which also sounds a tone and waits up to 2 seconds). A log that cannot be
// created or opened is passed over silently.
void append_error_log(const std::string& message, bool show_progress);

}  // namespace zirm
