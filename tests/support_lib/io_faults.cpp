/*
 * Wraps every file the platform opens or creates in a FaultFile, which sorts each write into a
 * site by the target's extension, by whether the file is a temporary, and by the write's offset
 * and length. Each sorted write, and each replace or rename, asks fails_here(). That method lets
 * writes at the armed site pass until the nth, then fails up to `times` of them. A failed write
 * writes half its bytes or none, and sets a disk-full or write-fault code.
 */
#include "support_lib/io_faults.h"

#include <optional>

#include "base/text.h"
#include "support_lib/forwarding_file_system.h"

namespace zirm::testing {

namespace {

// Empty when no dot follows the last slash: "dir.x/FILE" gives "" and "a/t.dbf" gives "DBF".
std::string extension_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return upper(path.substr(dot + 1));
}

// The site a write belongs to; nullopt for a file the engine's formats do not cover.
std::optional<WriteSite> site_of(const std::string& target, bool temporary, uint64_t offset, size_t n) {
  const std::string ext = extension_of(target);
  // A temporary is sorted by the path it is written beside: next to a .MEM or .CFG file it is a
  // memory-variable write, and otherwise a replacement.
  if (temporary) return ext == "MEM" || ext == "CFG" ? WriteSite::MemoryVariables : WriteSite::Replacement;
  // Any write at offset 0 or of one byte is a header write: 1 byte at offset 500 is TableHeader,
  // while 32 bytes there are a TableRecord.
  if (ext == "DBF") return offset == 0 || n == 1 ? WriteSite::TableHeader : WriteSite::TableRecord;
  if (ext == "DBT") return offset == 0 ? WriteSite::MemoHeader : WriteSite::MemoBlock;
  if (ext == "NTX") return offset == 0 ? WriteSite::IndexHeader : WriteSite::IndexPage;
  return std::nullopt;
}

}  // namespace

const char* site_name(WriteSite site) {
  switch (site) {
    case WriteSite::TableRecord: return "table record";
    case WriteSite::TableHeader: return "table header";
    case WriteSite::MemoBlock: return "memo block";
    case WriteSite::MemoHeader: return "memo header";
    case WriteSite::IndexPage: return "index page";
    case WriteSite::IndexHeader: return "index header";
    case WriteSite::MemoryVariables: return "memory-variable file";
    case WriteSite::Replacement: return "replacement file";
    case WriteSite::Rename: return "rename into place";
  }
  return "?";
}

const char* fault_name(WriteFault fault) {
  switch (fault) {
    case WriteFault::Short: return "short write";
    case WriteFault::NoSpace: return "no space";
    case WriteFault::Io: return "I/O error";
  }
  return "?";
}

class FaultFileSystem::FaultFile final : public ForwardingFile {
 public:
  FaultFile(std::unique_ptr<File> inner, FaultFileSystem& owner, std::string target, bool temporary)
      : ForwardingFile(std::move(inner)), owner_(owner), target_(std::move(target)), temporary_(temporary) {}
  // A 9-byte short write writes 4 bytes and returns the wrapped file's count for them, with
  // disk-full as the error in place of the wrapped file's.
  int64_t write_at(uint64_t o, const void* b, size_t n) override {
    const std::optional<WriteSite> site = site_of(target_, temporary_, o, n);
    if (!site || !owner_.fails_here(*site)) return ForwardingFile::write_at(o, b, n);
    switch (owner_.fault_) {
      case WriteFault::Short:
        last_error_ = kDosDiskFull;
        return inner().write_at(o, b, n / 2);
      case WriteFault::NoSpace: last_error_ = kDosDiskFull; return -1;
      case WriteFault::Io: last_error_ = kDosWriteFault; return -1;
    }
    return -1;
  }

 private:
  FaultFileSystem& owner_;
  std::string target_;
  bool temporary_;
};

void FaultFileSystem::arm(WriteSite site, WriteFault fault, int nth, int times) {
  armed_ = true;
  site_ = site;
  fault_ = fault;
  countdown_ = nth;
  remaining_ = times;
}

// With nth 3 and times 2, the first two calls at the site pass, the third and fourth fail, and
// later ones pass; neither arm() nor disarm() resets failures_.
bool FaultFileSystem::fails_here(WriteSite site) {
  if (!armed_ || site != site_) return false;
  if (countdown_ > 1) {
    --countdown_;
    return false;
  }
  if (remaining_ <= 0) return false;
  --remaining_;
  ++failures_;
  return true;
}

OpenResult FaultFileSystem::wrap(OpenResult r, const std::string& target, bool temporary) {
  if (r.file) r.file = std::make_unique<FaultFile>(std::move(r.file), *this, target, temporary);
  return r;
}

OpenResult FaultFileSystem::open(const std::string& path, FileAccess access, FileShare share) {
  return wrap(platform_filesystem().open(path, access, share), path, false);
}

OpenResult FaultFileSystem::create(const std::string& path, FileShare share) {
  return wrap(platform_filesystem().create(path, share), path, false);
}

OpenResult FaultFileSystem::create_temp(const std::string& beside) {
  return wrap(platform_filesystem().create_temp(beside), beside, true);
}

int FaultFileSystem::replace(const std::string& from, const std::string& to) {
  // Replace and rename share the one Rename site and its counts.
  if (fails_here(WriteSite::Rename)) return kDosWriteFault;
  return platform_filesystem().replace(from, to);
}

int FaultFileSystem::rename(const std::string& from, const std::string& to) {
  if (fails_here(WriteSite::Rename)) return kDosWriteFault;
  return platform_filesystem().rename(from, to);
}

}  // namespace zirm::testing
