/*
 * Builds the disconnect request from the stored server configuration and sends it with
 * cpp-httplib. DisconnectNoticeFor trims the host, gives nothing for a blank one, and joins the
 * configured path with the disconnect path into one escaped request target. SendDisconnectNotice
 * makes a fresh client for each call, strips control characters from both header values, and sends
 * the GET while discarding the answer's body. Every failure, whether no response or a thrown
 * exception, comes back as nullopt with its text in `error`.
 */
#include "connection/DisconnectNotice.h"

#include <httplib.h>

#include "common/Format.h"

namespace zent {
namespace {

// Every byte at or below a space counts as blank, control characters included, so " host\r\n"
// gives "host". Bytes from 0x80 up are kept because of the unsigned cast.
std::string Trimmed(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Bytes that may not stand in a request target are percent-escaped; "%" and the delimiters
// stay as the stored path has them.
std::string EscapeTarget(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // Each unsafe byte becomes "%" and two upper-case hex digits, high nibble first: a space
    // (0x20) gives "%20" and byte 0xE4 gives "%E4". A "%" is not in this set, so an escape already
    // in the stored path passes through unchanged.
    const bool unsafe = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
                        c == '^' || c == '`' || c == '{' || c == '|' || c == '}' || c == '#';
    if (unsafe) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string DisconnectNotice::Url() const {
  return Format("http://%s:%d%s", host.c_str(), static_cast<int>(port), target.c_str());
}

std::optional<DisconnectNotice> DisconnectNoticeFor(const ServerConfig& config) {
  DisconnectNotice notice;
  notice.host = Trimmed(config.host);
  if (notice.host.empty()) return std::nullopt;
  notice.port = config.port;
  // The base is ".../<path>" without its last "/", so a stored "lumo7/" gives "/lumo7".
  std::string path = "/" + config.url;
  // The path is at least "/", so back() always has a character. An empty configured path becomes
  // "" here, and the target is the disconnect path alone.
  if (path.back() == '/') path.pop_back();
  notice.target = EscapeTarget(path + kDisconnectPath);
  return notice;
}

std::string HeaderSafeValue(std::string_view value) {
  std::string out(value);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    // Tab, CR and LF are caught as well, so "a\r\nb" becomes "a  b". Bytes from 0x80 up pass
    // unchanged.
    if (c < 0x20 || c == 0x7F) ch = ' ';
  }
  return out;
}

std::optional<int> SendDisconnectNotice(const DisconnectNotice& notice, const std::string& osid,
                                        const std::string& params, std::string& error,
                                        DisconnectTimeouts timeouts) {
  // The catch keeps the promise never to throw: an exception from building the client or from the
  // request becomes the error text.
  try {
    httplib::Client client(notice.host, notice.port);
    client.set_connection_timeout(timeouts.connect);
    client.set_read_timeout(timeouts.read);
    // The write time-out takes the read value, so one setting bounds both directions of the
    // exchange.
    client.set_write_timeout(timeouts.read);
    const httplib::Headers headers{{"OSID", HeaderSafeValue(osid)}, {"Params", HeaderSafeValue(params)}};
    // The answer says nothing we act on; a large one is not kept.
    auto res = client.Get(notice.target, headers, [](const char*, size_t) { return true; });
    // A null result means no HTTP response arrived, from a refused connection or a time-out. Any
    // status at all, 404 or 500 included, counts as answered and is returned.
    if (!res) {
      error = httplib::to_string(res.error());
      return std::nullopt;
    }
    return res->status;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace zent
