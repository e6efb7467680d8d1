/*
 * Builds the server address dialog from widgets at fixed pixel positions, fills it from the stored
 * choice and returns the operator's choice after OK; ShowAddressDialog wraps it with reading and
 * storing the two machine options. Construction order matters: BuildPinRow uses the debug box and
 * the OK button that BuildControls made, and Fill runs last so its choice handler finds every
 * control. The on-screen keypad writes into `keypadTarget_`, which the event filter moves between
 * the address field and the PIN field. OK goes through OnOk, which checks for an empty address
 * before the PIN, so a blank address never spends a PIN attempt.
 */
#include "browser/dialogs/AddressDialog.h"

#include <QEvent>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "browser/QtText.h"
#include "common/Encoding.h"
#include "common/FileLog.h"
#include "config/Config.h"

namespace zent {
namespace {

// Both tags are above 9 so OnKey's `tag < 10` test keeps them apart from the digit keys 0 to 9.
constexpr int kTagDot = 98;
constexpr int kTagBack = 99;

// Sets the object name and the absolute geometry and hands the same pointer back, so a widget is
// created, named and placed in one expression.
template <typename W>
W* Place(W* w, const char* objectName, int x, int y, int cx, int cy) {
  w->setObjectName(QString::fromLatin1(objectName));
  w->setGeometry(x, y, cx, cy);
  return w;
}

}  // namespace

AddressDialog::AddressDialog(const std::string& address, bool fix, bool severalBrowsers, bool debugMode,
                             SettingsAccess access, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), access_(std::move(access)) {
  setObjectName("frmIpInput");
  setWindowTitle(Tr("配置"));
  setFixedSize(466, 220);
  QFont font("新宋体");
  font.setPixelSize(12);
  setFont(font);
  BuildControls();
  BuildKeypad();
  if (access_.locked) BuildPinRow();
  Fill(address, fix);
  severalBrowsers_->setChecked(severalBrowsers);
  debugMode_->setChecked(debugMode);
  // Until a field is tapped or focused, the keypad types into the address field.
  keypadTarget_ = addressEdit_;
  addressEdit_->installEventFilter(this);
  // `pinEdit_` exists only when the settings are locked and a PIN is set, so the filter is
  // installed only then.
  if (pinEdit_) pinEdit_->installEventFilter(this);
}

// The keypad types into the field last tapped or focused, so a touch till can reach the PIN.
bool AddressDialog::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) &&
      (watched == addressEdit_ || (pinEdit_ && watched == pinEdit_))) {
    keypadTarget_ = static_cast<QLineEdit*>(watched);
  }
  return QDialog::eventFilter(watched, event);
}

void AddressDialog::BuildPinRow() {
  // In place of the debug box, which a locked till does not offer.
  debugMode_->hide();
  // The note takes the row the hidden debug box leaves free and later also carries the wrong-PIN
  // messages.
  note_ = Place(new QLabel(this), "lblSettingsNote", 24, 170, 270, 15);
  if (access_.pin.empty()) {
    note_->setText(Tr("未设置管理密码，不能在此更改服务器"));
    // With no PIN there is nothing to check against, so OK stays disabled and no PIN field is
    // made.
    okButton_->setEnabled(false);
    return;
  }
  pinLabel_ = Place(new QLabel(Tr("管理密码"), this), "lblPin", 24, 150, 80, 17);
  pinEdit_ = Place(new QLineEdit(this), "Edit_Pin", 110, 148, 182, 20);
  pinEdit_->setEchoMode(QLineEdit::Password);
  pinEdit_->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void AddressDialog::BuildControls() {
  searchChoice_ = Place(new QRadioButton(Tr("自动搜索服务器"), this), "rdbIP_Find", 24, 24, 113, 17);
  addressChoice_ = Place(new QRadioButton(Tr("指定服务器IP"), this), "rdbIP", 24, 56, 113, 17);
  // Shown untranslated.
  keepAddress_ = Place(new QCheckBox(QStringLiteral("永久指定"), this), "ckbIPFix", 158, 56, 97, 17);
  addressEdit_ = Place(new QLineEdit(this), "Edit_ServerIp", 44, 79, 248, 20);
  addressEdit_->setAttribute(Qt::WA_InputMethodEnabled, false);  // addresses need no input method
  severalBrowsers_ =
      Place(new QCheckBox(Tr("允许在当前机器上多开浏览器。"), this), "chkMultInst", 24, 120, 263, 17);
  debugMode_ = Place(new QCheckBox(Tr("开启调试模式"), this), "chkDebugModel", 24, 152, 263, 17);
  cancelButton_ = Place(new QPushButton(Tr("取消"), this), "btn_Cancel", 135, 187, 75, 25);
  okButton_ = Place(new QPushButton(Tr("确定"), this), "btn_Ok", 218, 187, 75, 25);
  okButton_->setDefault(true);
  cancelButton_->setAutoDefault(false);
  setTabOrder(searchChoice_, addressChoice_);
  connect(searchChoice_, &QRadioButton::clicked, this, &AddressDialog::OnChoiceChanged);
  connect(addressChoice_, &QRadioButton::clicked, this, &AddressDialog::OnChoiceChanged);
  connect(okButton_, &QPushButton::clicked, this, &AddressDialog::OnOk);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void AddressDialog::BuildKeypad() {
  keypad_ = Place(new QFrame(this), "Panel1", 301, 3, 162, 213);
  keypad_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QFont keyFont = font();
  keyFont.setPixelSize(14);
  keyFont.setBold(true);
  struct Key {
    const char* name;
    const char* caption;
    int tag;
  };
  static const Key keys[4][3] = {
      {{"NUM_7", "7", 7}, {"NUM_8", "8", 8}, {"NUM_9", "9", 9}},
      {{"NUM_4", "4", 4}, {"NUM_5", "5", 5}, {"NUM_6", "6", 6}},
      {{"NUM_1", "1", 1}, {"NUM_2", "2", 2}, {"NUM_3", "3", 3}},
      {{"NUM_0", "0", 0}, {"NUM_Dot", ".", kTagDot}, {"NUM_Bak", "←", kTagBack}},
  };
  const int xs[3] = {4, 56, 108}, ys[4] = {3, 55, 107, 159};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) {
      const Key& k = keys[row][col];
      auto* b = Place(new QPushButton(QString::fromUtf8(k.caption), keypad_), k.name, xs[col], ys[row], 50, 50);
      b->setFont(keyFont);
      b->setAutoDefault(false);  // Enter stays with OK
      b->setProperty("tag", k.tag);
      connect(b, &QPushButton::clicked, this, [this, tag = k.tag] { OnKey(tag); });
    }
  }
}

void AddressDialog::Fill(const std::string& address, bool fix) {
  // Filling the form must not move the focus: `filling_` holds the choice handler back.
  filling_ = true;
  (address.empty() ? searchChoice_ : addressChoice_)->setChecked(true);
  addressEdit_->setText(ToQt(address));
  // The fix box keeps its unchecked default under automatic search, since a fix means nothing
  // without an address.
  if (addressChoice_->isChecked()) keepAddress_->setChecked(fix);
  // Enables or disables the address field to match the choice just set.
  OnChoiceChanged();
  filling_ = false;
}

void AddressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the top-level frame of the owner; without a parent the toolkit's own placement
  // stays.
  if (QWidget* owner = parentWidget()) {
    const QRect area = owner->window()->frameGeometry();
    move(area.center() - rect().center());
  }
  // Under automatic search the field is disabled, so OK takes the focus and Enter accepts at once.
  if (searchChoice_->isChecked()) okButton_->setFocus();
  else addressEdit_->setFocus();
}

void AddressDialog::OnChoiceChanged() {
  addressEdit_->setEnabled(addressChoice_->isChecked());
  // A click on the address choice moves the caret to the field; while Fill runs the focus stays
  // put.
  if (!filling_ && addressEdit_->isEnabled()) addressEdit_->setFocus();
}

void AddressDialog::OnKey(int tag) {
  // Keys append or remove at the end, wherever the caret is.
  QLineEdit* target = keypadTarget_ && keypadTarget_->isEnabled() ? keypadTarget_ : addressEdit_;
  QString text = target->text();
  if (tag < 10) text += QString::number(tag);
  else if (tag == kTagDot) text += '.';
  else if (tag == kTagBack && !text.isEmpty()) text.chop(1);
  target->setText(text);
}

bool AddressDialog::PinAccepted() {
  if (!access_.locked) return true;
  // Without a PIN field an empty string is checked; PinGate decides from `access_` and the time
  // whether to accept, refuse or pause.
  switch (pinGate_.Check(access_, pinEdit_ ? FromQt(pinEdit_->text()) : std::string(), PinGate::Clock::now())) {
    case PinGate::Verdict::Accepted: return true;
    case PinGate::Verdict::NoPinSet: break;  // OK is disabled then
    case PinGate::Verdict::Wrong:
      AppLog().Log(1, "ChangeServer: wrong settings PIN");
      note_->setText(Tr("管理密码错误"));
      break;
    case PinGate::Verdict::Paused:
      note_->setText(Tr("管理密码错误次数过多，请稍后再试"));
      break;
  }
  // After any refusal the PIN is cleared and the keypad is pointed back at it for the next try.
  if (pinEdit_) {
    pinEdit_->clear();
    pinEdit_->setFocus();
    keypadTarget_ = pinEdit_;
  }
  return false;
}

void AddressDialog::OnOk() {
  // A blank or all-space address with the address choice set sends the caret back and returns
  // before the PIN is checked.
  if (addressChoice_->isChecked() && Trim(FromQt(addressEdit_->text())).empty()) {
    addressEdit_->setFocus();
    return;
  }
  if (!PinAccepted()) return;
  accept();
}

std::string AddressDialog::ChosenAddress() const {
  if (searchChoice_->isChecked()) return {};
  // Spaces around the typed address are dropped, matching the emptiness check in OnOk.
  return std::string(Trim(FromQt(addressEdit_->text())));
}

bool AddressDialog::ChosenFix() const { return !searchChoice_->isChecked() && keepAddress_->isChecked(); }
bool AddressDialog::SeveralBrowsersChecked() const { return severalBrowsers_->isChecked(); }
bool AddressDialog::DebugModeChecked() const { return debugMode_->isChecked(); }

bool ReadDebugMode(const SettingsAccess& access, const CommandLine& commandLine) {
  // Locked, the user's own setting is not even read: it may be left from before the lock.
  return DecideDebugMode(access, commandLine.ForDebug(), !access.locked && ReadDebugModel(commandLine));
}

bool ShowAddressDialog(QWidget* parent, const CommandLine& commandLine, const SettingsAccess& access,
                       std::string& address, bool& fix) {
  // The several-browsers box starts as the opposite of the stored SingleInst flag.
  AddressDialog dialog(address, fix, !ReadSingleInst(), ReadDebugMode(access, commandLine), access, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  address = dialog.ChosenAddress();
  fix = dialog.ChosenFix();
  WriteSingleInst(!dialog.SeveralBrowsersChecked());
  // While locked the stored DebugModel is left as it is, whatever the box shows.
  if (!access.locked) WriteDebugModel(dialog.DebugModeChecked());
  return true;
}

}  // namespace zent
