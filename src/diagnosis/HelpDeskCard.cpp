/*
 * Builds the help desk's two texts from a HelpDeskCard: one panel line whose labels go through the
 * caller's translation, and the QR code's lines with fixed English keys. Both leave out empty
 * values and pass each value through LogSafe with kValueCap as its limit, so a long server address
 * cannot stretch either text.
 */
#include "diagnosis/HelpDeskCard.h"

#include <utility>
#include <vector>

#include "common/LogText.h"

namespace zent {
namespace {

constexpr size_t kValueCap = 128;

std::vector<std::pair<const char*, std::string>> Fields(const HelpDeskCard& card) {
  return {{"主机", card.hostName}, {"设备", card.deviceId}, {"IP", card.address},
          {"MAC", card.mac},       {"版本", card.version}, {"服务器", card.server}};
}

}  // namespace

std::string HelpDeskLine(const HelpDeskCard& card, const std::function<std::string(std::string_view)>& translate) {
  std::string line;
  for (const auto& [label, value] : Fields(card)) {
    if (value.empty()) continue;
    // Fields are joined by three spaces, with none before the first: a card holding only hostName
    // "a" and mac "m" gives "T(主机): a   T(MAC): m", where T is `translate`.
    if (!line.empty()) line += "   ";
    line += translate(label) + ": " + LogSafe(value, kValueCap);
  }
  return line;
}

std::string HelpDeskQrText(const HelpDeskCard& card, const std::string& what, const std::string& todo) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"host", &card.hostName}, {"device", &card.deviceId}, {"ip", &card.address}, {"mac", &card.mac},
      {"version", &card.version}, {"server", &card.server}, {"fault", &what}, {"todo", &todo}};
  std::string text = "Lumo7 till\n";
  for (const auto& [key, value] : fields) {
    if (!value->empty()) text += std::string(key) + ": " + LogSafe(*value, kValueCap) + "\n";
  }
  return text;
}

}  // namespace zent
