#include "common/error_log.h"

#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/keyboard.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "support/file_handles.h"
#include "support/tone.h"

namespace zirm {

namespace {

constexpr int kProgressRow = 10;
constexpr int kProgressCol = 3;
constexpr int kProgressLastCol = 77;  // the last column inside the error panel's frame

// Each message takes the whole row inside the frame, so that a shorter one leaves nothing
// of the one before.
void progress(bool show, const char* text) {
  if (!show) return;
  clear_region(kProgressRow, kProgressCol, kProgressRow, kProgressLastCol);
  say(kProgressRow, kProgressCol, text);
}

bool log_exists() {
  const std::string path = dos_to_linux(kErrorLogName);
  return !path.empty() && filesystem().exists(path);
}

}  // namespace

std::string error_log_line(const std::string& message) {
  // Read from the clock itself: the error being logged may be one of the expression
  // service's own.
  return "Date: " + date_to_display(today_julian()) + " Time: " + time_of_day_text() + " ** Error: " + message +
         "\r\n";
}

void append_error_log(const std::string& message, bool show_progress) {
  int handle = -1;
  if (!log_exists()) {
    progress(show_progress, "Creating Error File: ZIRMERR.TXT");
    handle = FCREATE(kErrorLogName);
  } else {
    progress(show_progress, "Appending Error to File: ZIRMERR.TXT");
    handle = FOPEN(kErrorLogName, kFileReadWrite);
    if (FSEEK(handle, 0, 2) > kErrorLogLimit) {
      progress(show_progress, "ZIRMERR.TXT too large! Erasing!!!");
      FCLOSE(handle);
      handle = FCREATE(kErrorLogName);
      if (show_progress) {
        TONE(123, 1);
        INKEY(2);
      }
    }
  }
  FWRITE(handle, error_log_line(message));
  FCLOSE(handle);
}

}  // namespace zirm
