// Driving the real program in the pseudo-terminal: its folder, its table files read and
// patched byte by byte, the way to the main menu and out of it.
#include "shell_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace zirm::e2e {

// Opening for both reading and writing leaves every other byte of the file in place, where an
// output-only stream would truncate it; the bytes overwrite whatever lies at `offset`.
void write_at(const std::string& path, long offset, const std::string& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds the number from its last byte down, so the first byte is the least significant: the bytes
// 0x01 0x02 with n = 2 give 2, then 2 * 256 + 1 = 513.
unsigned le(const std::string& b, size_t at, int n) {
  unsigned v = 0;
  for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

// Walks the 32-byte field descriptors that follow the table's first 32 bytes, adding up widths
// until the named field is reached; the header length read at byte 8, or a carriage return, ends
// the walk.
FieldSlot field_slot(const std::string& table, const std::string& field) {
  const unsigned header = le(table, 8, 2);
  // Starts at 1 because each record's first byte lies before its first field.
  unsigned offset = 1;
  for (size_t d = 32; d + 32 <= header && table[d] != '\r'; d += 32) {
    const unsigned width = static_cast<unsigned char>(table[d + 16]);
    // The name is the descriptor's first 11 bytes cut at the first NUL, so a name matches only
    // when it is exactly equal; the width is the single byte at 16.
    if (std::string(table.substr(d, 11).c_str()) == field) return {offset, width};
    offset += width;
  }
  ADD_FAILURE() << "no field " << field;
  return {};
}

std::vector<std::string> field_values(const std::string& path, const std::string& field) {
  const std::string b = read_file(path);
  // The record count is the four bytes at 4, the header length the two at 8, and the record length
  // the two at 10, so record r starts at header + r * length.
  const unsigned count = le(b, 4, 4), header = le(b, 8, 2), length = le(b, 10, 2);
  const FieldSlot slot = field_slot(b, field);
  std::vector<std::string> values;
  // Testing the width makes a missing field give an empty list rather than empty strings.
  for (unsigned r = 0; r < count && slot.width > 0; ++r) {
    values.push_back(b.substr(header + r * length + slot.offset, slot.width));
  }
  return values;
}

void set_field(const std::string& path, unsigned record, const std::string& field, std::string value) {
  const std::string b = read_file(path);
  const unsigned header = le(b, 8, 2), length = le(b, 10, 2);
  const FieldSlot slot = field_slot(b, field);
  if (slot.width == 0) return;
  // Pads with blanks, or cuts, to exactly the field's width, so the write never runs into the next
  // field.
  value.resize(slot.width, ' ');
  write_at(path, static_cast<long>(header + record * length + slot.offset), value);
}

void set_config_text(const std::string& path, const std::string& name, const std::string& value) {
  const std::string old = read_file(path);
  std::string out;
  bool done = false;
  // Builds one entry: a zero-filled 32-byte head with the name at its start, the type byte, and at
  // bytes 16 and 17 the little-endian length of the value plus its closing NUL; "ABC" gives length
  // 4 and a 36-byte entry.
  const auto entry = [&] {
    std::string head(32, '\0');
    head.replace(0, name.size(), name);
    // The walk below masks this byte's high bit off and reads it as 'C', so it takes the entry's
    // length from bytes 16 and 17.
    head[11] = static_cast<char>(0xC3);
    const size_t len = value.size() + 1;
    head[16] = static_cast<char>(len & 0xFF);
    head[17] = static_cast<char>(len >> 8);
    return head + value + std::string(1, '\0');
  };
  size_t pos = 0;
  // Each entry is a 32-byte head followed by its value; the walk stops at the 0x1A end byte or
  // when less than a whole head is left.
  while (pos + 32 <= old.size() && old[pos] != '\x1A') {
    const std::string head = old.substr(pos, 32);
    const char type = static_cast<char>(head[11] & 0x7F);
    size_t len = 1;
    if (type == 'C') len = le(head, 16, 2);
    if (type == 'N' || type == 'D') len = 8;
    // A match is replaced where it stood, which keeps the order of the other entries.
    if (std::string(head.c_str()) == name) {
      out += entry();
      done = true;
    } else {
      out += old.substr(pos, 32 + len);
    }
    pos += 32 + len;
  }
  if (!done) out += entry();
  // The end byte is written again because the walk stopped before it.
  out.push_back('\x1A');
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

PtyOptions shell(const ScratchDir& dir, std::vector<std::string> words, std::string sound) {
  PtyOptions o;
  o.argv = {ZIRM_BINARY};
  for (std::string& w : words) o.argv.push_back(std::move(w));
  o.cwd = dir.path().string();
  o.env["ZIRM_TODAY"] = "2026-02-14";
  o.env["ZIRM_SOUND"] = sound;
  return o;
}

void write_entries(const std::string& path, const std::vector<Entry>& entries) {
  const std::string old = read_file(path);
  const unsigned header = le(old, 8, 2), length = le(old, 10, 2);
  // Keeps the old header, field descriptors included, and rewrites only the count in bytes 4 to 7,
  // least significant first: three entries give 03 00 00 00.
  std::string table = old.substr(0, header);
  const unsigned count = static_cast<unsigned>(entries.size());
  for (int i = 0; i < 4; ++i) table[4 + static_cast<size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
  auto put = [&](std::string& record, const char* field, std::string value, bool right_aligned = false) {
    const FieldSlot slot = field_slot(old, field);
    // Right-aligned values get leading blanks, so "0" in a field five wide becomes four blanks and
    // then "0".
    if (right_aligned) value.insert(0, slot.width - value.size(), ' ');
    value.resize(slot.width, ' ');
    record.replace(slot.offset, slot.width, value);
  };
  for (const Entry& e : entries) {
    // Starts as all blanks, so the byte before the first field stays blank.
    std::string record(length, ' ');
    put(record, "PROGRAM", e.program);
    put(record, "PROG_NAME", e.prog_name);
    put(record, "LOCATION", e.location);
    put(record, "PASSWORD", e.password);
    put(record, "NUM_RUNS", "0", true);
    table += record;
  }
  table.push_back('\x1A');
  std::ofstream(path, std::ios::binary | std::ios::trunc) << table;
}

// Returns false so that a wait can be written as `wait || fail_with_screen(...)` and still yield
// false.
bool fail_with_screen(const PtySession& s, const char* what) {
  ADD_FAILURE() << what << "\n" << s.screen_text();
  return false;
}

bool reach_menu(PtySession& s) {
  if (!s.wait_for_text(24, "Press any key to continue...", kSlow)) return fail_with_screen(s, "no banner");
  s.type(" ");
  // The menu counts as drawn once row 11 holds its heading and the bar's text is not empty.
  if (!s.wait_for([&] { return s.row_text(11).find("Program Name") != std::string::npos && !bar_text(s).empty(); },
                  kSlow)) {
    return fail_with_screen(s, "no menu");
  }
  return wait_quiet(s) || fail_with_screen(s, "the menu is never still");
}

bool wait_quiet(PtySession& s, int quiet_ms) {
  const auto quiet = std::chrono::milliseconds(quiet_ms);
  return s.wait_for([&] { return std::chrono::steady_clock::now() - s.last_output_time() >= quiet; }, kSlow);
}

bool wait_bar(PtySession& s, const std::string& prefix) {
  // rfind from position 0 only tests whether the bar's text starts with `prefix`.
  return s.wait_for([&] { return bar_text(s).rfind(prefix, 0) == 0; }) || fail_with_screen(s, prefix.c_str());
}

void quit(PtySession& s, int code) {
  s.type("\x1b");
  // A failing ASSERT returns from this helper alone; the calling test goes on.
  ASSERT_TRUE(wait_bar(s, "Exit"));
  s.type("\r");
  ASSERT_TRUE(s.wait_for_text(10, "QUIT? (Y/N)")) << s.screen_text();
  s.type("Y");
  EXPECT_EQ(s.wait_exit(kSlow), code);
  expect_terminal_restored(s);
}

void expect_terminal_restored(const PtySession& s) {
  EXPECT_FALSE(s.alternate_screen());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_TRUE(s.line_mode_restored());
}

void choose_misc(PtySession& s) {
  s.type("\x1b");
  ASSERT_TRUE(wait_bar(s, "Exit"));
  s.type(keys::kUp);
  s.type(keys::kUp);
  ASSERT_TRUE(wait_bar(s, "Misc Routines"));
  s.type("\r");
}

bool open_configuration(PtySession& s, const std::string& user) {
  s.type("\x1b");
  if (!wait_bar(s, "Exit")) return false;
  s.type(keys::kUp);
  if (!wait_bar(s, "Configuration")) return false;
  s.type("\r");
  if (!s.wait_for_text(14, "Enter Your Name:")) return fail_with_screen(s, "no login");
  s.type(user + "\r");
  return s.wait_for_text(2, "CONFIGURATION") || fail_with_screen(s, "no configuration menu");
}

SharingHold::SharingHold(const std::string& path, bool exclusive) : fd_(::open(path.c_str(), O_RDWR)) {
  // One byte, locked without waiting: held() is false when the file did not open or when a
  // conflicting lock is already there.
  struct flock lock = {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 2000000016;
  lock.l_len = 1;
  // The lock belongs to the open file description, so two holds made in this same process still
  // conflict with each other.
  held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

SharingHold::~SharingHold() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

std::string trimmed(std::string s) {
  // A string of only blanks becomes empty: find_last_not_of gives npos, and npos + 1 wraps to 0.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void add_user(const ScratchDir& dir, const std::string& password, const std::string& args) {
  // printf feeds the password to the tool as a single line; the tool's output is thrown away, and
  // only its exit status is checked.
  const std::string command =
      "printf '%s\\n' '" + password + "' | " ZIRM_USER_TOOL " -d " + dir.path().string() + " add " + args +
      " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace zirm::e2e
