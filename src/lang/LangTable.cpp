/*
 * Converts between the text table described in LangTable.h and an SRPackage. ParseLangTable walks
 * the input line by line, skipping blank and comment lines, checking UTF-8, splitting each line at
 * its first tab and unescaping both columns. It sends "!" lines to the header and the rest to
 * package entries, and throws LangTableError with the 1-based line number for any problem.
 * FormatLangTable writes the two header lines and then each entry, escaping so that parsing the
 * output gives the same package.
 */
#include "lang/LangTable.h"

#include "common/Encoding.h"
#include "common/Format.h"

namespace zent {
namespace {

// [[noreturn]] lets each caller use it as the end of a branch.
[[noreturn]] void Fail(size_t line, const std::string& what) {
  throw LangTableError(Format("第%zu行: %s", line, what.c_str()));
}

std::string Unescape(std::string_view text, size_t line) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash at the end of a column has nothing to escape, so it is an error instead of being
    // kept literally.
    if (++i == text.size()) Fail(line, "行尾的\\没有转义字符");
    switch (text[i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // "\#" and "\!" are accepted anywhere, though Escape writes them only at a key's start.
      case '#': out += '#'; break;
      case '!': out += '!'; break;
      default: Fail(line, Format("未知的转义\\%c", text[i]));
    }
  }
  return out;
}

std::string Escape(std::string_view text, bool isKey) {
  std::string out;
  // Only a key's first character needs this: a leading "#" would turn the line into a comment and
  // a leading "!" into a header. Values follow the tab, so they never start a line.
  if (isKey && !text.empty() && (text.front() == '#' || text.front() == '!')) out += '\\';
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

SRPackage ParseLangTable(std::string_view utf8) {
  // The byte-order mark is dropped before any line is read, so it never becomes part of the first
  // key.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  SRPackage package;
  SRData header;
  bool hasID = false;
  size_t lineNo = 0;
  while (!utf8.empty()) {
    ++lineNo;
    const size_t eol = utf8.find('\n');
    std::string_view line = utf8.substr(0, eol);
    // A last line without a line feed takes the rest of the input and ends the loop.
    utf8.remove_prefix(eol == std::string_view::npos ? utf8.size() : eol + 1);
    // Only a CR right before the LF is stripped; a text keeps a carriage return by writing "\r".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // A line that does not come back unchanged from the round trip through UTF-16 is rejected.
    if (Utf16ToUtf8(Utf8ToUtf16(line)) != line) Fail(lineNo, "不是有效的UTF-8文字");
    // The first tab splits the columns; any later raw tab stays inside the value.
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) Fail(lineNo, "缺少制表符");
    const std::string_view left = line.substr(0, tab);
    const std::string value = Unescape(line.substr(tab + 1), lineNo);
    // Headers are recognised on the still-escaped column, so "\!Name" is an ordinary text key, not
    // a header.
    if (left.front() == '!') {
      if (left == "!ID") {
        header.ID = value;
        hasID = true;
      } else if (left == "!Name") {
        header.Value = value;
      } else {
        Fail(lineNo, "未知的表头" + std::string(left));
      }
      continue;
    }
    const std::string key = Unescape(left, lineNo);
    if (key.empty()) Fail(lineNo, "文字为空");
    std::string earlier;
    // SRPackage compares upper-cased keys, so "Ok" and "OK" on two lines count as a duplicate.
    if (package.TryGetScript(key, earlier)) Fail(lineNo, "文字重复: " + key);
    package.SetScript(key, value);
  }
  // A missing "!ID" is reported with the last line number read; "!Name" is optional and may stay
  // empty.
  if (!hasID || header.ID.empty()) Fail(lineNo, "缺少!ID");
  package.SetType(header);
  return package;
}

std::string FormatLangTable(const SRPackage& package) {
  // Header values are escaped as values because they follow a tab, where a leading "#" or "!" is
  // harmless.
  std::string out = "!ID\t" + Escape(package.Type().ID, false) + "\n!Name\t" + Escape(package.Type().Value, false) + "\n";
  // Keys come back upper-cased, as SRPackage stores them, so a table with mixed-case texts is
  // dumped upper-case.
  for (const auto& [key, value] : package.Entries()) out += Escape(key, true) + "\t" + Escape(value, false) + "\n";
  return out;
}

}  // namespace zent
