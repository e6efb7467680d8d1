// The package's copy the helper checks and the installer runs: a file without a name, made in
// root's work folder (O_TMPFILE), so nobody can open, replace or change it between its check
// and its run, and nothing of it is left when the helper ends, however it ends. Readers and the
// installer reach it through the helper's own descriptor (/proc/<pid>/fd/<n>), which is open
// for reading only (a file open for writing could not be run) for as long as this object lives.
// Linux only, as the helper is.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/ReadOnlyFile.h"

namespace zent::apply {

class AnonymousCopy {
 public:
  AnonymousCopy() = default;
  ~AnonymousCopy();
  AnonymousCopy(const AnonymousCopy&) = delete;
  AnonymousCopy& operator=(const AnonymousCopy&) = delete;

  // Copies `source` from its start, stopping with file_too_large as soon as the copy holds
  // more than `maxSize` bytes (the source may grow while it is copied), and puts it on disk.
  std::error_code Make(const platform::ReadOnlyFile& source, const std::string& folder, uint64_t maxSize);

  // The name that reaches the copy while this object lives; empty before Make succeeded.
  const std::string& Path() const noexcept { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace zent::apply
