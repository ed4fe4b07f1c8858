// Feeds arbitrary terminal input to the key decoder. Whatever the bytes, decoding must
// make progress (a finished decode takes at least one byte and never more than given),
// and a key code must be one the runtime can receive (never 0).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zirm::KeyDecoder decoder({{"\x1b[weird", -5}, {"\x1bXY", 22}});
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    zirm::DecodedInput more = decoder.decode(rest, true);
    if (more.kind != zirm::DecodedInput::Kind::Incomplete && more.consumed == 0) std::abort();
    zirm::DecodedInput d = decoder.decode(rest, false);
    if (d.kind == zirm::DecodedInput::Kind::Incomplete) std::abort();
    if (d.consumed == 0 || d.consumed > rest.size()) std::abort();
    if (d.kind == zirm::DecodedInput::Kind::Key && d.key == 0) std::abort();
    rest.remove_prefix(d.consumed);
  }
  return 0;
}
