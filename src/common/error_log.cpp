#include "common/error_log.h"

#include <memory>
#include <string_view>

#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/keyboard.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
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

// Control bytes in a message come from data (a path in the configuration, a field): in
// the log they are written in caret notation (ESC as "^[", DEL as "^?"), so that whoever
// reads the log on a terminal sees them and the terminal never acts on them.
std::string caret_notation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32) {
      out += '^';
      out += static_cast<char>(c + 64);
    } else if (c == 127) {
      out += "^?";
    } else {
      out += ch;
    }
  }
  return out;
}

// Writes the line at the end of the open log; whether it was written whole.
bool write_line(File& log, const std::string& line) {
  const int64_t end = log.size();
  return end >= 0 && log.write_at(static_cast<uint64_t>(end), line.data(), line.size()) ==
                         static_cast<int64_t>(line.size());
}

}  // namespace

std::string error_log_line(const std::string& message) {
  // Read from the clock itself: the error being logged may be one of the expression
  // service's own.
  return "Date: " + date_to_display(today_julian()) + " Time: " + time_of_day_text() +
         " ** Error: " + caret_notation(message) + "\r\n";
}

void append_error_log(const std::string& message, bool show_progress) {
  const std::string path = dos_to_linux(kErrorLogName);
  if (path.empty()) return;
  FileSystem& fs = filesystem();
  // The log is never reached through a symbolic link: a link under its name is neither
  // followed to append nor emptied when "too large"; it is passed over like a log that
  // cannot be opened.
  std::unique_ptr<File> log;
  const bool created = !fs.exists(path);
  if (created) {
    progress(show_progress, "Creating Error File: ZIRMERR.TXT");
    log = fs.create(path, FileShare::Shared).file;
  } else {
    progress(show_progress, "Appending Error to File: ZIRMERR.TXT");
    log = fs.open_no_link(path, FileAccess::ReadWrite, FileShare::Shared).file;
    if (log && log->size() > kErrorLogLimit) {
      progress(show_progress, "ZIRMERR.TXT too large! Erasing!!!");
      log->truncate(0);
      if (show_progress) {
        TONE(123, 1);
        INKEY(2);
      }
    }
  }
  if (!log || write_line(*log, error_log_line(message))) return;
  // A log made for this line that could not take it (a full disk) is not left empty.
  if (created && log->size() == 0) {
    log.reset();
    fs.remove(path);
  }
}

}  // namespace zirm
