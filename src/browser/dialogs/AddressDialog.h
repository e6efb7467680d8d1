// The server address dialog: automatic search or a fixed server address typed or entered on
// an on-screen keypad, plus the two machine options it stores (several browsers on one
// machine, debug mode). With the settings locked (browser/rules/SettingsAccess.h) it shows no
// debug box and takes the new server only with root's PIN, typed on the same keypad; without
// a PIN it says so and only Cancel closes it. ShowAddressDialog runs it modally. Its controls
// keep the object names the tests and tools find them by ("frmIpInput", "rdbIP_Find",
// "Edit_ServerIp", ...).
#pragma once

#include <QDialog>
#include <string>

#include "browser/rules/SettingsAccess.h"
#include "config/CommandLine.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zent {

class AddressDialog : public QDialog {
  Q_OBJECT

 public:
  // `severalBrowsers` and `debugMode` are the boxes' first states.
  AddressDialog(const std::string& address, bool fix, bool severalBrowsers, bool debugMode,
                SettingsAccess access = {}, QWidget* parent = nullptr);

  // The operator's choice after OK: empty address and no fix for automatic search.
  std::string ChosenAddress() const;
  bool ChosenFix() const;
  bool SeveralBrowsersChecked() const;
  bool DebugModeChecked() const;

 protected:
  void showEvent(QShowEvent* event) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildKeypad();
  void BuildPinRow();
  bool PinAccepted();
  void Fill(const std::string& address, bool fix);
  void OnChoiceChanged();
  void OnKey(int tag);
  void OnOk();

  QRadioButton* searchChoice_;
  QRadioButton* addressChoice_;
  QCheckBox* keepAddress_;
  QLineEdit* addressEdit_;
  QCheckBox* severalBrowsers_;
  QCheckBox* debugMode_;
  QLabel* pinLabel_ = nullptr;
  QLineEdit* pinEdit_ = nullptr;
  QLabel* note_ = nullptr;
  QLineEdit* keypadTarget_ = nullptr;  // the field the keypad types into: the last one focused
  QPushButton* cancelButton_;
  QPushButton* okButton_;
  QFrame* keypad_;
  bool filling_ = true;
  const SettingsAccess access_;
  PinGate pinGate_;
};

// Debug mode as this run has it: locked, root's word or the command line; unlocked, also the
// user's stored DebugModel. Reading the user's setting may throw as ShowAddressDialog does.
bool ReadDebugMode(const SettingsAccess& access, const CommandLine& commandLine);

// Runs the dialog over `parent`. On OK the address and fix flag are replaced by the choice
// and the options are already stored (SingleInst as the opposite of the several-browsers
// box, DebugModel as its box unless the settings are locked); returns true. Cancel changes
// nothing and returns false. Reading or storing the options may throw when the configuration
// folder is unavailable.
bool ShowAddressDialog(QWidget* parent, const CommandLine& commandLine, const SettingsAccess& access,
                       std::string& address, bool& fix);

}  // namespace zent
