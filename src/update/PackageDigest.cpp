/*
 * Wraps platform::Digest behind PackageDigest, hashes a whole file in 64 KiB reads for FileSha256,
 * and compares an announced MD5 with the digest of the received bytes.
 */
#include "update/PackageDigest.h"

#include <vector>

#include "common/Encoding.h"
#include "platform/Digest.h"
#include "platform/ReadOnlyFile.h"

namespace zent {

struct PackageDigest::Impl {
  explicit Impl(Kind kind)
      : digest(kind == Kind::Md5 ? platform::Digest::Algorithm::Md5 : platform::Digest::Algorithm::Sha256) {}
  platform::Digest digest;
};

PackageDigest::PackageDigest(Kind kind) : impl_(std::make_unique<Impl>(kind)) {}

PackageDigest::~PackageDigest() = default;

void PackageDigest::Update(const char* data, size_t size) { impl_->digest.Update(data, size); }

std::string PackageDigest::Hex() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : impl_->digest.Final()) {
    // Each byte becomes two lowercase digits, high nibble first: 0x3A gives "3a".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

std::string FileSha256(const std::string& path) {
  // Through one checked descriptor: a FIFO or device planted under the name is refused at
  // once instead of keeping the caller waiting.
  platform::ReadOnlyFile file;
  // Any open or read failure returns an empty string, never the digest of part of the file.
  if (file.Open(path)) return {};
  PackageDigest digest(PackageDigest::Kind::Sha256);
  std::vector<char> buf(1 << 16);
  for (uint64_t offset = 0;;) {
    size_t got = 0;
    if (file.ReadAt(offset, buf.data(), buf.size(), got)) return {};
    digest.Update(buf.data(), got);
    offset += got;
    // A short read ends the loop; a file whose size is a multiple of 64 KiB ends with a read of
    // zero bytes.
    if (got < buf.size()) break;
  }
  return digest.Hex();
}

bool IsHexMd5(std::string_view md5) {
  if (md5.size() != 32) return false;
  for (char c : md5) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::optional<std::string> Md5Refusal(std::string_view md5, std::string_view actualHex) {
  // An announced value that is not 32 hexadecimal digits is never refused, and case is ignored, so
  // an uppercase announcement matches the lowercase Hex output.
  if (!IsHexMd5(md5) || EqualsNoCase(md5, actualHex)) return std::nullopt;
  return "升级包校验失败: MD5为" + std::string(actualHex) + "，应为" + std::string(md5);
}

}  // namespace zent
