// The operator's questions and notices shown with the toolkit's dialogs.
#pragma once

#include <QPointer>
#include <QWidget>

#include "browser/dialogs/UserPrompts.h"

namespace zent {

// Shows each question and notice as a modal dialog over the owner widget; message boxes show their
// caption and text as plain text, never as markup.
class QtUserPrompts : public UserPrompts {
 public:
  explicit QtUserPrompts(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }

  std::optional<std::string> AskSavePath(const SaveFileRequest& request) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  void ShowInfo(const std::string& caption, const std::string& text) override;
  void ShowError(const std::string& caption, const std::string& text) override;

 private:
  // A guarded pointer: once the owner widget is destroyed it reads as null, and later dialogs open
  // without a parent.
  QPointer<QWidget> owner_;
};

}  // namespace zent
