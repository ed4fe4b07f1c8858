// The key sequences of a terminal's terminfo entry.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/key_decoder.h"

namespace zirm {

// The key capabilities the entry for `term` defines, as (capability name, bytes), in the
// order of key_capability_names(). Empty when there is no such entry.
std::vector<std::pair<std::string, std::string>> terminfo_key_capabilities(const std::string& term);

// The same as key sequences with their key codes, for a KeyDecoder.
std::vector<KeySequence> terminfo_key_sequences(const std::string& term);

// The key capabilities of the terminal ncurses is set up for (cur_term).
std::vector<KeySequence> current_terminfo_key_sequences();

}  // namespace zirm
