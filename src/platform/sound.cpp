// Sound: the Linux console's tone generator, the terminal bell, or silence.
#include "platform/sound.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/terminal.h"

namespace zirm {
namespace {

class SilentSink : public SoundSink {
 public:
  void tone(int, int) override {}
};

// The console's own tone: KDMKTONE takes the timer divisor in the low 16 bits and the
// duration in milliseconds in the high 16 bits, and stops the tone by itself.
class ConsoleToneSink : public SoundSink {
 public:
  explicit ConsoleToneSink(int fd) : fd_(fd) {}
  void tone(int frequency_hz, int duration_ms) override {
    int hz = std::max(frequency_hz, 20);
    unsigned divisor = std::min(1193180u / static_cast<unsigned>(hz), 0xFFFFu);
    unsigned ms = static_cast<unsigned>(std::clamp(duration_ms, 1, 0xFFFF));
    ::ioctl(fd_, KDMKTONE, static_cast<unsigned long>((ms << 16) | divisor));
  }

 private:
  int fd_;
};

class BellSink : public SoundSink {
 public:
  explicit BellSink(int fd) : fd_(fd) {}
  void tone(int, int duration_ms) override {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    if (!groups_.starts_group(now, duration_ms)) return;
    ssize_t n = ::write(fd_, "\a", 1);
    (void)n;
  }

 private:
  int fd_;
  ToneGroups groups_;
};

// A Linux virtual console that lets this process sound its tone: a silent tone (divisor 0)
// is accepted.
bool console_tone_permitted(int fd) {
  int mode = 0;
  if (::ioctl(fd, KDGETMODE, &mode) != 0) return false;
  return ::ioctl(fd, KDMKTONE, 0UL) == 0;
}

}  // namespace

bool ToneGroups::starts_group(int64_t now_ms, int duration_ms) {
  bool starts = !any_ || now_ms - last_end_ms_ >= gap_ms_;
  any_ = true;
  last_end_ms_ = std::max(last_end_ms_, now_ms + std::max(duration_ms, 0));
  return starts;
}

std::unique_ptr<SoundSink> make_silent_sound_sink() { return std::make_unique<SilentSink>(); }

std::unique_ptr<SoundSink> make_sound_sink(int tty_fd) {
  const char* env = std::getenv("ZIRM_SOUND");
  std::string choice = env ? env : "";
  if (choice == "off") return make_silent_sound_sink();
  if (choice == "bell") return std::make_unique<BellSink>(tty_fd);
  if (choice == "console" || choice.empty() || choice == "auto") {
    if (console_tone_permitted(tty_fd)) return std::make_unique<ConsoleToneSink>(tty_fd);
  }
  return std::make_unique<BellSink>(tty_fd);
}

}  // namespace zirm
