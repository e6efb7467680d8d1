#include "lang/LanguageResource.h"

#include "common/FileLog.h"

namespace zent {

bool LanguageResource::Load(const std::string& id, const std::string& fileName) {
  id_ = id;
  try {
    package_.Load(fileName);
    loaded_ = true;
  } catch (const std::exception& e) {
    // A damaged file may have left part of its entries behind: none of them is trusted.
    package_ = SRPackage();
    loaded_ = false;
    AppLog().Log("语言文件[" + fileName + "]不可用: ", e);
  }
  return loaded_;
}

std::string LanguageResource::Get(std::string_view key, std::string_view defaultValue) const {
  // An unloaded resource holds nothing but overrides applied to it, so it is looked up too.
  // An empty translation would blank a label or a button: it counts as missing.
  std::string text;
  if (package_.TryGetScript(key, text) && !text.empty()) return text;
  return std::string(defaultValue);
}

void LanguageResource::Update(std::string_view key, std::string value) { package_.SetScript(key, std::move(value)); }

std::vector<std::string> LanguageResource::FindKeys(std::string_view pattern) const {
  return package_.FindScripts(pattern);
}

}  // namespace zent
