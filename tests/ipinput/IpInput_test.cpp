/*
 * These tests cover the server address dialog and ShowAddressDialog. Each widget is found by its
 * object name and operated by clicking it, as the operator would. The dialog is built directly for
 * the layout, keypad and OK rules. ShowAddressDialog runs modally, so WhenShown queues a
 * zero-delay timer that operates the active modal widget once the event loop starts, before the
 * call returns. Each ShowAddressDialogTest points XDG_CONFIG_HOME at its own emptied folder, so
 * stored options start from nothing and the test can read back the written ini file.
 */
#include "browser/dialogs/AddressDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "config/Config.h"

namespace zent {
namespace {

namespace fs = std::filesystem;

// A missing widget fails the test but still returns nullptr; the keypad layout test asserts
// non-null before using the button.
template <typename T>
T* Child(QWidget& form, const char* name) {
  T* w = form.findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void Click(QWidget& form, const char* name) { Child<QPushButton>(form, name)->click(); }

// A finger on a field, whether or not the window has the keyboard.
void Tap(QWidget* field) {
  // Presses at the field's centre, giving both the local point and its global screen point, as a
  // real mouse event carries.
  const QPointF at(field->width() / 2.0, field->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, field->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, field->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // sendEvent delivers the events at once and straight to the field, so the tap works even when
  // the window does not have keyboard focus.
  QApplication::sendEvent(field, &press);
  QApplication::sendEvent(field, &release);
}

std::string EditText(QWidget& form) {
  return Child<QLineEdit>(form, "Edit_ServerIp")->text().toStdString();
}

// Shows the form as the operator sees it and lets the events settle.
void Show(QWidget& form) {
  form.show();
  form.activateWindow();
  // processEvents lets the show and the activation take effect before a test checks focus or
  // visibility.
  QApplication::processEvents();
}

TEST(AddressDialog, OpenedEmptyStartsOnAutomaticSearchWithOkFocused) {
  AddressDialog form("", true, false, false);
  Show(form);
  EXPECT_TRUE(Child<QRadioButton>(form, "rdbIP_Find")->isChecked());
  EXPECT_FALSE(Child<QLineEdit>(form, "Edit_ServerIp")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(form, "ckbIPFix")->isChecked());  // the flag shows only for a fixed address
  EXPECT_EQ(form.focusWidget(), Child<QPushButton>(form, "btn_Ok"));
  // The dialog opens at a fixed 466 by 220.
  EXPECT_EQ(form.size(), QSize(466, 220));
}

TEST(AddressDialog, OpenedWithAnAddressStartsOnTheFixedAddress) {
  AddressDialog form("10.0.0.5", true, true, true);
  Show(form);
  EXPECT_TRUE(Child<QRadioButton>(form, "rdbIP")->isChecked());
  EXPECT_TRUE(Child<QLineEdit>(form, "Edit_ServerIp")->isEnabled());
  EXPECT_EQ(EditText(form), "10.0.0.5");
  EXPECT_TRUE(Child<QCheckBox>(form, "ckbIPFix")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(form, "chkMultInst")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(form, "chkDebugModel")->isChecked());
  EXPECT_EQ(form.focusWidget(), Child<QLineEdit>(form, "Edit_ServerIp"));
}

// The keypad is a 3-by-4 grid of 50-pixel buttons at 52-pixel steps (x 4, 56, 108; y 3, 55, 107,
// 159). The tag is the digit's value, with 98 for the dot and 99 for backspace.
TEST(AddressDialog, KeypadLayoutAndTags) {
  AddressDialog form("", false, false, false);
  struct Key {
    const char* name;
    int x, y, tag;
    const char* caption;
  } keys[] = {
      {"NUM_7", 4, 3, 7, "7"},     {"NUM_8", 56, 3, 8, "8"},      {"NUM_9", 108, 3, 9, "9"},
      {"NUM_4", 4, 55, 4, "4"},    {"NUM_5", 56, 55, 5, "5"},     {"NUM_6", 108, 55, 6, "6"},
      {"NUM_1", 4, 107, 1, "1"},   {"NUM_2", 56, 107, 2, "2"},    {"NUM_3", 108, 107, 3, "3"},
      {"NUM_0", 4, 159, 0, "0"},   {"NUM_Dot", 56, 159, 98, "."}, {"NUM_Bak", 108, 159, 99, "←"},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    auto* b = Child<QPushButton>(form, k.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->geometry(), QRect(k.x, k.y, 50, 50));
    EXPECT_EQ(b->property("tag").toInt(), k.tag);
    EXPECT_EQ(b->text().toStdString(), k.caption);
  }
}

TEST(AddressDialog, KeypadAppendsAndRemovesAtTheEnd) {
  AddressDialog form("", false, false, false);
  Show(form);
  Click(form, "NUM_Bak");  // nothing to remove
  EXPECT_EQ(EditText(form), "");
  Child<QRadioButton>(form, "rdbIP")->click();
  auto* edit = Child<QLineEdit>(form, "Edit_ServerIp");
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_EQ(form.focusWidget(), edit);  // choosing the fixed address moves to the edit
  // Traced: 1, 9, 2, dot, 1, 6, 8 gives "192.168", and two backspaces remove "68", leaving
  // "192.1".
  for (const char* k : {"NUM_1", "NUM_9", "NUM_2", "NUM_Dot", "NUM_1", "NUM_6", "NUM_8", "NUM_Bak", "NUM_Bak"}) {
    Click(form, k);
  }
  EXPECT_EQ(EditText(form), "192.1");
  // With the caret at the start, NUM_0 still appends at the end, giving "192.10".
  edit->setCursorPosition(0);  // the caret does not matter
  Click(form, "NUM_0");
  EXPECT_EQ(EditText(form), "192.10");
  Child<QRadioButton>(form, "rdbIP_Find")->click();
  EXPECT_FALSE(edit->isEnabled());
}

TEST(AddressDialog, OkWithABlankFixedAddressStaysOpen) {
  // An address of blanks only counts as empty: OK neither accepts nor closes, and focus goes back
  // to the edit.
  AddressDialog form("   ", false, false, false);
  Show(form);
  Click(form, "btn_Ok");
  QApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);  // not accepted
  EXPECT_EQ(form.focusWidget(), Child<QLineEdit>(form, "Edit_ServerIp"));
  Child<QLineEdit>(form, "Edit_ServerIp")->setText("  pos-server ");
  Click(form, "btn_Ok");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.ChosenAddress(), "pos-server");  // trimmed, otherwise unchecked
}

// Choosing the automatic search clears both the address and the fix flag, even though the dialog
// opened with a fixed address.
TEST(AddressDialog, AutomaticSearchAlwaysConfirms) {
  AddressDialog form("10.0.0.5", true, false, false);
  Show(form);
  Child<QRadioButton>(form, "rdbIP_Find")->click();
  Click(form, "btn_Ok");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.ChosenAddress(), "");
  EXPECT_FALSE(form.ChosenFix());
}

// ShowAddressDialog against a configuration file of its own.
class ShowAddressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets its own folder under ZENT_TEST_TMP_DIR/ipinput, named after the test and
    // emptied first, so no configuration from an earlier run is read.
    home_ = fs::path(ZENT_TEST_TMP_DIR) / "ipinput" / info->name();
    fs::remove_all(home_);
    fs::create_directories(home_);
    // The last argument, 1, overwrites any XDG_CONFIG_HOME already set, so the configuration goes
    // to the test folder.
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
  }
  std::string ConfigText() {
    std::ifstream in(home_ / "ZentLumo7" / "Lumo7BrowserCfg.ini");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Operates the modal dialog once it runs.
  static void WhenShown(std::function<void(QWidget&)> act) {
    // The timer must be queued before ShowAddressDialog, which blocks until the dialog closes. A
    // failed ASSERT inside the lambda only leaves the lambda.
    QTimer::singleShot(0, [act] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      act(*w);
    });
  }
  fs::path home_;
};

TEST_F(ShowAddressDialogTest, ConfirmingStoresTheChoiceAndBothOptions) {
  std::string address;
  bool fix = false;
  WhenShown([](QWidget& w) {
    EXPECT_FALSE(Child<QCheckBox>(w, "chkMultInst")->isChecked());  // no file: SingleInst true
    EXPECT_FALSE(Child<QCheckBox>(w, "chkDebugModel")->isChecked());
    Child<QRadioButton>(w, "rdbIP")->click();
    // The keypad builds "10.1", which ShowAddressDialog returns as the address.
    for (const char* k : {"NUM_1", "NUM_0", "NUM_Dot", "NUM_1"}) Click(w, k);
    Child<QCheckBox>(w, "ckbIPFix")->setChecked(true);
    Child<QCheckBox>(w, "chkMultInst")->setChecked(true);
    Child<QCheckBox>(w, "chkDebugModel")->setChecked(true);
    Click(w, "btn_Ok");
  });
  ASSERT_TRUE(ShowAddressDialog(nullptr, CommandLine({"prog"}), SettingsAccess{}, address, fix));
  EXPECT_EQ(address, "10.1");
  EXPECT_TRUE(fix);
  // A ticked multiple-instances box is stored as SingleInst false.
  EXPECT_FALSE(ReadSingleInst());
  EXPECT_TRUE(ReadDebugModel(CommandLine({"prog"})));

  // Opened again, the boxes show what was stored.
  WhenShown([](QWidget& w) {
    EXPECT_TRUE(Child<QCheckBox>(w, "chkMultInst")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "chkDebugModel")->isChecked());
    Child<QCheckBox>(w, "chkMultInst")->setChecked(false);
    Child<QCheckBox>(w, "chkDebugModel")->setChecked(false);
    Child<QRadioButton>(w, "rdbIP_Find")->click();
    Click(w, "btn_Ok");
  });
  ASSERT_TRUE(ShowAddressDialog(nullptr, CommandLine({"prog"}), SettingsAccess{}, address, fix));
  EXPECT_EQ(address, "");
  EXPECT_FALSE(fix);
  EXPECT_TRUE(ReadSingleInst());
  EXPECT_FALSE(ReadDebugModel(CommandLine({"prog"})));
}

TEST_F(ShowAddressDialogTest, CancelChangesNothing) {
  WriteSingleInst(false);
  WriteDebugModel(true);
  // The file is read before the dialog opens, so the test can compare it byte for byte after
  // Cancel.
  const std::string before = ConfigText();
  std::string address = "10.0.0.5";
  bool fix = true;
  WhenShown([](QWidget& w) {
    Child<QRadioButton>(w, "rdbIP_Find")->click();
    Child<QCheckBox>(w, "chkMultInst")->setChecked(false);
    Child<QCheckBox>(w, "chkDebugModel")->setChecked(false);
    Click(w, "btn_Cancel");
  });
  EXPECT_FALSE(ShowAddressDialog(nullptr, CommandLine({"prog"}), SettingsAccess{}, address, fix));
  EXPECT_EQ(address, "10.0.0.5");
  EXPECT_TRUE(fix);
  EXPECT_EQ(ConfigText(), before);
}

TEST_F(ShowAddressDialogTest, DebugSwitchOnTheCommandLineTicksTheBox) {
  std::string address;
  bool fix = false;
  WhenShown([](QWidget& w) {
    EXPECT_TRUE(Child<QCheckBox>(w, "chkDebugModel")->isChecked());
    Click(w, "btn_Cancel");
  });
  // The -FORDEBUG switch ticks the debug box even though no debug setting was stored.
  EXPECT_FALSE(ShowAddressDialog(nullptr, CommandLine({"prog", "-FORDEBUG"}), SettingsAccess{}, address, fix));
}

// A locked till: no debug box, the user's debug setting neither shown nor stored, and the new
// server taken only with root's PIN typed on the keypad; wrong PINs are refused and, three in
// a row, pause further tries.
TEST_F(ShowAddressDialogTest, LockedSettingsAskForRootsPinAndOfferNoDebugBox) {
  WriteDebugModel(true);
  // The last field, "2468", is the PIN that the second keypad sequence types.
  const SettingsAccess locked{true, true, false, "2468"};
  std::string address = "10.0.0.5";
  bool fix = true;
  WhenShown([](QWidget& w) {
    EXPECT_FALSE(Child<QCheckBox>(w, "chkDebugModel")->isVisible());
    Child<QRadioButton>(w, "rdbIP")->click();
    Click(w, "NUM_Bak");
    Click(w, "NUM_7");  // into the address: nothing else was tapped yet
    // Tapping the PIN field moves the keypad's target there, so "12" becomes a wrong PIN instead
    // of more address.
    Tap(Child<QLineEdit>(w, "Edit_Pin"));
    for (const char* k : {"NUM_1", "NUM_2"}) Click(w, k);
    Click(w, "btn_Ok");
    EXPECT_TRUE(w.isVisible()) << "a wrong PIN keeps the dialog open";
    EXPECT_EQ(Child<QLineEdit>(w, "Edit_Pin")->text(), "") << "and clears it";
    EXPECT_EQ(EditText(w), "10.0.0.7");
    // The wrong PIN was cleared and the keypad still targets the PIN field, so these keys type
    // exactly 2468.
    for (const char* k : {"NUM_2", "NUM_4", "NUM_6", "NUM_8"}) Click(w, k);
    Click(w, "btn_Ok");
  });
  ASSERT_TRUE(ShowAddressDialog(nullptr, CommandLine({"prog"}), locked, address, fix));
  EXPECT_EQ(address, "10.0.0.7");
  EXPECT_TRUE(ReadDebugModel(CommandLine({"prog"}))) << "the user's own setting is left as it was";

  WhenShown([](QWidget& w) {
    // kWrongTries wrong PINs in a row start the pause, so the correct PIN that follows is still
    // refused.
    for (int i = 0; i < PinGate::kWrongTries; ++i) {
      Child<QLineEdit>(w, "Edit_Pin")->setText("1111");
      Click(w, "btn_Ok");
    }
    Child<QLineEdit>(w, "Edit_Pin")->setText("2468");
    Click(w, "btn_Ok");
    EXPECT_TRUE(w.isVisible()) << "paused: even the right PIN waits";
    Click(w, "btn_Cancel");
  });
  EXPECT_FALSE(ShowAddressDialog(nullptr, CommandLine({"prog"}), locked, address, fix));
}

TEST_F(ShowAddressDialogTest, LockedWithoutAPinOnlyCancelCloses) {
  std::string address = "10.0.0.5";
  bool fix = true;
  WhenShown([](QWidget& w) {
    // Without a PIN there is no PIN field, OK is disabled and a note explains why, so only Cancel
    // can close the dialog.
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit_Pin"), nullptr);
    EXPECT_FALSE(Child<QPushButton>(w, "btn_Ok")->isEnabled());
    EXPECT_FALSE(Child<QLabel>(w, "lblSettingsNote")->text().isEmpty());
    Click(w, "btn_Cancel");
  });
  EXPECT_FALSE(ShowAddressDialog(nullptr, CommandLine({"prog", "-FORDEBUG"}), SettingsAccess{true, false, false, ""},
                                 address, fix));
  EXPECT_EQ(address, "10.0.0.5");
}

}  // namespace
}  // namespace zent
