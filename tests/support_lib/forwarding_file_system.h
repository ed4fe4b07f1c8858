#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace zirm::testing {

// A file that passes every call on to the file it wraps and takes over its error code: a
// test's file derives from it and overrides only the calls it watches or changes. It
// gives no mapped view, so that every read of the file goes through read_at().
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : File(inner->path()), inner_(std::move(inner)) {}
  int64_t read_at(uint64_t o, void* b, size_t n) override { return kept(inner_->read_at(o, b, n)); }
  int64_t write_at(uint64_t o, const void* b, size_t n) override { return kept(inner_->write_at(o, b, n)); }
  int64_t size() override { return kept(inner_->size()); }
  bool truncate(uint64_t l) override { return kept(inner_->truncate(l)); }
  bool sync() override { return kept(inner_->sync()); }
  void start_writeback(uint64_t o, uint64_t l) override { inner_->start_writeback(o, l); }
  bool try_lock(uint64_t o, uint64_t l) override { return kept(inner_->try_lock(o, l)); }
  bool wait_lock(uint64_t o, uint64_t l) override { return kept(inner_->wait_lock(o, l)); }
  void unlock(uint64_t o, uint64_t l) override { inner_->unlock(o, l); }
  bool set_share(FileShare s) override { return kept(inner_->set_share(s)); }

 protected:
  // A result of the wrapped file, its error code taken over.
  template <typename T>
  T kept(T result) {
    last_error_ = inner_->last_error();
    return result;
  }
  File& inner() { return *inner_; }

 private:
  std::unique_ptr<File> inner_;
};

// The platform's file system, every call passed on: a test's file system derives from it
// and overrides only the calls it changes (open_no_link stays the base's, which goes
// through open(), so that an override of open() sees those opens too).
class ForwardingFileSystem : public FileSystem {
 public:
  OpenResult open(const std::string& path, FileAccess access, FileShare share) override {
    return base().open(path, access, share);
  }
  OpenResult create(const std::string& path, FileShare share) override { return base().create(path, share); }
  OpenResult create_temp(const std::string& beside) override { return base().create_temp(beside); }
  int replace(const std::string& from, const std::string& to) override { return base().replace(from, to); }
  int remove(const std::string& path) override { return base().remove(path); }
  int rename(const std::string& from, const std::string& to) override { return base().rename(from, to); }
  bool exists(const std::string& path) override { return base().exists(path); }
  bool is_dir(const std::string& path) override { return base().is_dir(path); }
  std::vector<DirEntry> list_dir(const std::string& path) override { return base().list_dir(path); }

 protected:
  static FileSystem& base() { return platform_filesystem(); }
};

}  // namespace zirm::testing
