#include "support_lib/memo_readers.h"

#include <cstdio>
#include <sstream>

#include "support_lib/scratch_dir.h"

namespace zirm::testing {

std::vector<std::string> memos_as_readers_see(const std::string& table) {
  const std::string out =
      run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/memo_readers.py '" + table + "' 2>&1");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// The text as the reader script shows it: printable ASCII as it is, other bytes as \xNN.
std::string shown(const std::string& text) {
  std::string out = "'";
  for (unsigned char c : text) {
    if (c >= ' ' && c <= '~') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "'";
}

}  // namespace

std::vector<std::string> memo_lines_expected(const std::string& field, const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  for (const std::string reader : {"dbf", "dbfread", "xbase"}) {
    for (size_t i = 0; i < texts.size(); ++i) {
      // XBase looks for the pair of end bytes one 512-byte block at a time, and keeps the
      // whole blocks before the one it finds it in: the end bytes of a text that fills a
      // block but its last byte begin on that byte, so it keeps one byte 26 of them.
      const bool split = reader == "xbase" && (texts[i].size() + 1) % 512 == 0;
      const std::string text = split ? texts[i] + "\x1a" : texts[i];
      lines.push_back(reader + "\t" + std::to_string(i + 1) + "\t" + field + "\t" + shown(text));
    }
  }
  return lines;
}

std::vector<std::string> memo_texts_at_block_edges() {
  std::vector<std::string> texts;
  char letter = 'a';
  for (size_t size : {0, 1, 509, 510, 511, 512}) {
    std::string text;
    while (text.size() < size) text += (text.size() % kMemoLineBytes == kMemoLineBytes - 2) ? "\r\n" : std::string(1, letter);
    texts.push_back(text.substr(0, size));
    ++letter;
  }
  return texts;
}

}  // namespace zirm::testing
