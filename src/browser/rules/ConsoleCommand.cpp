/*
 * Turns a page's console message into a command. ParseConsoleCommand rejects any message without
 * "zentcmd" anywhere, then splits it with ConsoleItems, takes the ZENTCMD value and matches it
 * without case against the leading table, then an "openurl" substring, then the trailing table.
 * The kind found decides which further items (MsgText, Params, the video numbers and URL) are
 * copied into the PageCommand. PageCommandName reads the same two tables the other way, so a name
 * and its kind are written in one place.
 */
#include "browser/rules/ConsoleCommand.h"

#include <array>
#include <charconv>
#include <utility>

#include "common/LogText.h"

namespace zent {
namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// `needle` must be lower case.
bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  // The bound keeps haystack[i + k] inside the text for every k below needle.size().
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (LowerAscii(haystack[i]) != needle[0]) continue;
    size_t k = 1;
    while (k < needle.size() && LowerAscii(haystack[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// Blanks in the sense of a trim: the space and every control character below it.
bool OnlyBlanks(std::string_view text) {
  for (char c : text) {
    // Through unsigned char, bytes of 0x80 and above (UTF-8 text) count as non-blank instead of as
    // negative values.
    if (static_cast<unsigned char>(c) > 0x20) return false;
  }
  return true;
}

constexpr std::array<std::pair<std::string_view, PageCommandKind>, 7> kLeadingCommands{{
    {"FullScreen", PageCommandKind::FullScreen},
    {"FullScreenOn", PageCommandKind::FullScreenOn},
    {"FullScreenOff", PageCommandKind::FullScreenOff},
    {"ZentShop", PageCommandKind::ZentShop},
    {"CloseBrowser", PageCommandKind::CloseBrowser},
    {"RefuseCloseBrowser", PageCommandKind::RefuseCloseBrowser},
    {"AllowCloseBrowser", PageCommandKind::AllowCloseBrowser},
}};

constexpr std::array<std::pair<std::string_view, PageCommandKind>, 4> kTrailingCommands{{
    {"PlayADParam", PageCommandKind::PlayADParam},
    {"ResetDeviceMgr", PageCommandKind::ResetDeviceMgr},
    {"MinimizeBrowser", PageCommandKind::MinimizeBrowser},
    {"LumoLogin", PageCommandKind::LumoLogin},
}};

// The address of an openurl value: between the first "(" and the first ")" after it.
std::optional<std::string> OpenUrlAddress(std::string_view value) {
  const size_t open = value.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = value.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view address = value.substr(open + 1, close - open - 1);
  if (OnlyBlanks(address)) return std::nullopt;
  return std::string(address);
}

void ReadAdParams(const ConsoleItems& items, PageCommand& command) {
  command.itemsText = items.Text();
  AdParams ad;
  // Read in this order so the failure names the first number that does not convert.
  const std::pair<const char*, int32_t*> numbers[] = {
      {"Left", &ad.left}, {"Top", &ad.top}, {"Heigh", &ad.height}, {"Width", &ad.width}};
  for (const auto& [name, target] : numbers) {
    const std::string text = items.Value(name);
    const auto value = ParseInt32(text);
    // A missing item reads as an empty text, which ParseInt32 refuses, so the failure reads "'' is
    // not a valid integer value".
    if (!value) {
      command.failure = PlayADFailureText(command.itemsText, "'" + text + "' is not a valid integer value");
      return;
    }
    *target = *value;
  }
  ad.url = items.Value("URL");
  // `ad` is set only when all four numbers convert, so `ad` and `failure` never both hold;
  // itemsText is set either way.
  command.ad = std::move(ad);
}

}  // namespace

ConsoleItems::ConsoleItems(std::string_view text) {
  size_t pos = 0;
  const size_t end = text.size();
  while (pos < end) {
    std::string item;
    // A quote counts only at the start of an item; inside an unquoted item it is kept as a
    // character.
    if (text[pos] == kQuote) {
      // Quoted: up to the next undoubled quote (or the end of the text when none closes it).
      ++pos;
      while (pos < end) {
        if (text[pos] == kQuote) {
          if (pos + 1 < end && text[pos + 1] == kQuote) {
            item += kQuote;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        // Copies the run up to the next quote at once, not byte by byte.
        const size_t next = text.find(kQuote, pos);
        const size_t stop = next == std::string_view::npos ? end : next;
        item.append(text.substr(pos, stop - pos));
        pos = stop;
      }
    } else {
      const size_t comma = text.find(kComma, pos);
      const size_t stop = comma == std::string_view::npos ? end : comma;
      item.assign(text.substr(pos, stop - pos));
      pos = stop;
    }
    items_.push_back(std::move(item));
    // Whatever follows a closing quote up to the next comma starts a further item.
    if (pos < end && text[pos] == kComma) {
      ++pos;
      // The loop ends when pos reaches the end, so without this "x=1," would yield only "x=1" and
      // lose its final empty item.
      if (pos == end) items_.emplace_back();
    }
  }
}

const std::string* ConsoleItems::Find(std::string_view name) const {
  for (const std::string& item : items_) {
    // Only the first "=" splits: "a=b=c" has the name "a", and an item without "=" has no name.
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    if (EqualsNoCase(std::string_view(item).substr(0, eq), name)) return &item;
  }
  return nullptr;
}

std::string ConsoleItems::Value(std::string_view name) const {
  const std::string* item = Find(name);
  if (!item) return {};
  return item->substr(item->find('=') + 1);
}

bool ConsoleItems::Has(std::string_view name) const { return Find(name) != nullptr; }

std::string ConsoleItems::Text() const {
  std::string out;
  for (const std::string& item : items_) {
    out += item;
    out += "\r\n";
  }
  return out;
}

std::optional<PageCommand> ParseConsoleCommand(std::string_view message) {
  // Most console output is the page's own noise: without the item name there is no command.
  if (!ContainsNoCase(message, "zentcmd")) return std::nullopt;
  const ConsoleItems items(message);
  const std::string value = items.Value("ZENTCMD");
  // No ZENTCMD item and "ZENTCMD=" are alike: no command.
  if (value.empty()) return std::nullopt;

  PageCommand command;
  // On a match it sets command.kind and returns true.
  auto known = [&](const auto& table) {
    for (const auto& [name, kind] : table) {
      if (EqualsNoCase(value, name)) {
        command.kind = kind;
        return true;
      }
    }
    return false;
  };
  if (known(kLeadingCommands)) {
    if (command.kind == PageCommandKind::ZentShop) command.text = items.Value("MsgText");
    return command;
  }
  if (ContainsNoCase(value, "openurl")) {
    auto address = OpenUrlAddress(value);
    if (!address) return std::nullopt;
    command.kind = PageCommandKind::OpenUrl;
    command.text = std::move(*address);
    return command;
  }
  if (!known(kTrailingCommands)) return std::nullopt;
  // A video command with unreadable numbers is still returned; its `failure` says so.
  if (command.kind == PageCommandKind::PlayADParam) ReadAdParams(items, command);
  if (command.kind == PageCommandKind::LumoLogin) command.text = items.Value("Params");
  return command;
}

std::string_view PageCommandName(PageCommandKind kind) {
  // OpenUrl is in neither table: its value carries the address after the name.
  if (kind == PageCommandKind::OpenUrl) return "openurl";
  for (const auto& [name, known] : kLeadingCommands) {
    if (known == kind) return name;
  }
  for (const auto& [name, known] : kTrailingCommands) {
    if (known == kind) return name;
  }
  return "?";  // every kind is in a table; kept for a kind added without one
}

std::string PlayADFailureText(const std::string& itemsText, const std::string& error) {
  return "播放视频失败[参数[" + LogSafe(itemsText) + "],错误[" + LogSafe(error) + "]]";
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  // from_chars takes a minus but no plus; a sign must be followed by a digit.
  if (!text.empty() && text.front() == '+') {
    // "+5" reads as 5; "+" and "+-5" are refused; "-5" goes to from_chars as it is.
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // The end check refuses trailing text such as "12ab"; "2147483648" is out of range and refused
  // too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace zent
