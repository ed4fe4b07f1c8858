// A file system over the platform's that fails one chosen write site the way a disk
// does: a short write, no space left (nothing written) or an I/O error. A site is a kind
// of write the data engine makes: a table record, a table header (or its end mark), a memo
// block, the memo file's header, an index page, the index header, a memory-variable file,
// any other replacement file written beside its target (PACK, INDEX ON ...), and the
// rename that puts a replacement in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support_lib/forwarding_file_system.h"

namespace zirm::testing {

enum class WriteSite {
  TableRecord,
  TableHeader,
  MemoBlock,
  MemoHeader,
  IndexPage,
  IndexHeader,
  MemoryVariables,
  Replacement,
  Rename,
};
enum class WriteFault { Short, NoSpace, Io };

const char* site_name(WriteSite site);
const char* fault_name(WriteFault fault);

class FaultFileSystem final : public ForwardingFileSystem {
 public:
  // The nth write at the site from now on fails with the fault, and (when `times` is
  // above 1) so do the writes there after it, `times` in all; a rename fails with "write
  // fault" whatever the fault.
  void arm(WriteSite site, WriteFault fault, int nth = 1, int times = 1);
  void disarm() { armed_ = false; }
  // How many writes (or renames) failed.
  int failures() const { return failures_; }

  OpenResult open(const std::string& path, FileAccess access, FileShare share) override;
  OpenResult create(const std::string& path, FileShare share) override;
  OpenResult create_temp(const std::string& beside) override;
  int replace(const std::string& from, const std::string& to) override;
  int rename(const std::string& from, const std::string& to) override;

 private:
  class FaultFile;
  OpenResult wrap(OpenResult r, const std::string& target, bool temporary);
  // Whether this write at the site fails, counting it.
  bool fails_here(WriteSite site);

  bool armed_ = false;
  WriteSite site_ = WriteSite::TableRecord;
  WriteFault fault_ = WriteFault::Short;
  int countdown_ = 0;
  int remaining_ = 0;
  int failures_ = 0;
};

}  // namespace zirm::testing
