// The key sequences of the terminal in use, read by one walk through its entry, are the
// ones tigetstr() gives name by name.
#include "platform/terminfo_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zirm {
namespace {

TEST(TerminfoKeys, TheEntryInUseGivesTheSequencesOfItsNamedCapabilities) {
  for (const char* term : {"xterm", "xterm-256color", "linux", "screen", "tmux-256color", "vt100", "rxvt-unicode"}) {
    const std::vector<KeySequence> by_name = terminfo_key_sequences(term);
    ASSERT_FALSE(by_name.empty()) << "no terminfo entry for " << term;
    TERMINAL* saved = cur_term;
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int err = 0;
    ASSERT_EQ(setupterm(term, null_fd, &err), 0) << term;  // 0: the entry was read
    const std::vector<KeySequence> walked = current_terminfo_key_sequences();
    TERMINAL* used = cur_term;
    set_curterm(saved);
    del_curterm(used);
    ::close(null_fd);
    ASSERT_EQ(walked.size(), by_name.size()) << term;
    for (size_t i = 0; i < walked.size(); ++i) {
      EXPECT_EQ(walked[i].bytes, by_name[i].bytes) << term << " #" << i;
      EXPECT_EQ(walked[i].key, by_name[i].key) << term << " #" << i;
    }
  }
}

}  // namespace
}  // namespace zirm
