/*
 * Copies a package into a nameless O_TMPFILE file in `folder` and refuses it once it grows past
 * `maxSize`. The copy is synced and then reopened read-only through /proc, and only that read-only
 * descriptor is kept; Path returns its /proc/<pid>/fd name. The writing descriptor sits in a
 * Descriptor, so it closes when Make returns on every path. A failed Make leaves any earlier copy
 * and path as they were.
 */
#include "update/apply/AnonymousCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zent::apply {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

// Closes the descriptor it holds on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::error_code WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write would repeat forever, so it counts as io_error; short writes just continue
    // from where they stopped.
    if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

AnonymousCopy::~AnonymousCopy() {
  if (fd_ >= 0) ::close(fd_);
}

std::error_code AnonymousCopy::Make(const platform::ReadOnlyFile& source, const std::string& folder,
                                    uint64_t maxSize) {
  Descriptor out{::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0700)};
  if (out.fd < 0) return LastError();
  std::vector<char> buf(1 << 20);
  uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    if (auto ec = source.ReadAt(total, buf.data(), buf.size(), got)) return ec;
    if (got == 0) break;
    total += got;
    // The total is checked before writing, so a chunk that would take the copy past `maxSize` is
    // never written, while a source of exactly `maxSize` bytes passes.
    if (total > maxSize) return std::make_error_code(std::errc::file_too_large);
    if (auto ec = WriteAll(out.fd, buf.data(), got)) return ec;
  }
  if (::fsync(out.fd) != 0) return LastError();
  // Opened again for reading only; with no writer left the installer may run it.
  const std::string writable = "/proc/self/fd/" + std::to_string(out.fd);
  Descriptor reader{::open(writable.c_str(), O_RDONLY | O_CLOEXEC)};
  if (reader.fd < 0) return LastError();
  if (fd_ >= 0) ::close(fd_);
  fd_ = reader.fd;
  reader.fd = -1;
  // The pid is used here, not "self": the installer and other readers open this name from their
  // own processes, where /proc/self would point at their own descriptors.
  path_ = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
  return {};
}

}  // namespace zent::apply
