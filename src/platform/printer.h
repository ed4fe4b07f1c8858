// The printer device. A printer target names where printer output goes: "" is the default
// printer, "LPT1".."LPT3" the ports, anything else a file that receives the output. The
// ports and the default printer are a device file or a pipe to a command, set by the
// environment variables ZIRM_LPT1..ZIRM_LPT3 and ZIRM_PRN (a value starting with "|" is
// a command).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zirm {

class Printer {
 public:
  virtual ~Printer() = default;
  // Sends bytes to the target, opening it on first use (or when the target changed).
  // Returns false when the output cannot be written: printer not ready, no such device,
  // file not writable. Nothing is reported written that was not.
  virtual bool write(std::string_view target, std::string_view bytes) = 0;
  // Ends the current print job: closes the file, device or pipe (waiting for the command).
  virtual void close() = 0;
};

// The program's printer (the platform's unless a test installed another).
Printer& printer();
// Installs a printer (tests); nullptr puts the platform's back.
void set_printer(std::unique_ptr<Printer> p);

// Where the ports and the default printer lead. Each destination is a device (or plain
// file) path, or "|" followed by a command run through /bin/sh -c that receives the
// output on its standard input.
struct PrinterSettings {
  // LPT1..LPT3; an empty entry means /dev/lp0../dev/lp2.
  std::string lpt[3];
  // The default printer; unset means `fallback_command` when that is not empty, otherwise
  // the default printer is not ready.
  std::optional<std::string> prn;
  std::string fallback_command;

  // Reads ZIRM_LPT1..ZIRM_LPT3 and ZIRM_PRN; the fallback is "lpr -o raw" when an
  // executable lpr is on PATH.
  static PrinterSettings from_environment();
};

// The platform's printer with the given destinations. A file target is created (or
// emptied) when it is first written after close() or a change of target, then appended to
// until the job ends.
std::unique_ptr<Printer> make_system_printer(PrinterSettings settings);

}  // namespace zirm
