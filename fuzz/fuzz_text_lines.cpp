// Feeds arbitrary text to the reader APPEND FROM uses: the file read in pieces up to their
// last whole line, each piece cut in two where the helper thread would take its part, the
// quick roads for plain lines taken where they apply. Whatever the bytes, the records and
// where the file ends must be those of the general reader on the whole text made alike at
// once. The first bytes choose the fields, the form, the piece size and the cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "services/data/text_formats.h"

namespace {

struct Records {
  std::vector<std::string> images;
  bool ended_file = false;
};

Records by_rule(std::string text, const std::vector<zirm::FieldDesc>& fields, size_t length, bool delimited) {
  char last = 0;
  zirm::normalise_line_ends(text.data(), text.size(), last);
  zirm::TextRecordReader reader(text);
  Records out;
  std::string image(length, ' ');
  while (delimited ? reader.next_delimited(fields, image) : reader.next_sdf(image)) out.images.push_back(image);
  out.ended_file = !reader.finished_at_end();
  return out;
}

Records in_pieces(const std::string& file, const std::vector<zirm::FieldDesc>& fields, size_t length, bool delimited,
                  size_t chunk, unsigned cut_percent) {
  zirm::TextLines lines(delimited, fields, length);
  std::string buffer;
  size_t offset = 0;
  Records out;
  std::string image(length, ' ');
  while (!out.ended_file) {
    const size_t got = std::min(chunk, file.size() - offset);
    buffer.append(file, offset, got);
    offset += got;
    const bool done = offset == file.size();
    const size_t usable = done ? buffer.size() : zirm::whole_lines(buffer);
    if (usable == 0 && !done) continue;
    lines.start(buffer.data(), usable);
    std::optional<zirm::TextLines> tail;
    if (cut_percent <= 100) tail = lines.split_off(usable * cut_percent / 100);
    while (lines.next(image.data())) out.images.push_back(image);
    out.ended_file = lines.ended_file();
    if (tail && !out.ended_file) {
      while (tail->next(image.data())) out.images.push_back(image);
      out.ended_file = tail->ended_file();
    }
    buffer.erase(0, usable);
    if (done && buffer.empty()) break;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool delimited = (data[0] & 1) != 0;
  const size_t field_count = 1 + (data[0] >> 1) % 6;
  const size_t chunk = 1 + data[1] % 200;
  const unsigned cut_percent = data[2] % 128;  // above 100: no cut
  size_t at = 3;
  std::vector<zirm::FieldDesc> fields;
  int offset = 1;
  const char kinds[] = {'C', 'N', 'D', 'L', 'M', 'F', 'C', 'N'};
  for (size_t i = 0; i < field_count && at < size; ++i, ++at) {
    zirm::FieldDesc f;
    f.type = kinds[data[at] & 7];
    f.length = f.type == 'L' ? 1 : f.type == 'D' ? 8 : f.type == 'M' ? 10 : 1 + (data[at] >> 3) % 32;
    f.offset = offset;
    offset += f.length;
    fields.push_back(f);
  }
  if (fields.empty()) return 0;
  const auto length = static_cast<size_t>(offset);
  const std::string text(reinterpret_cast<const char*>(data) + at, size - at);
  const Records want = by_rule(text, fields, length, delimited);
  const Records got = in_pieces(text, fields, length, delimited, chunk, cut_percent);
  if (got.images != want.images || got.ended_file != want.ended_file) std::abort();
  return 0;
}
