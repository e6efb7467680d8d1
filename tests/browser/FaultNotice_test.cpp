// The diagnosis panel's widget: texts shown as plain text, the QR code carrying the help desk's
// card, the button that asks for a run at once, the technician's view behind a three-second
// press (a tap closes it), and the secondary screen's calm state.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "browser/QtText.h"
#include "browser/window/FaultNotice.h"
#include "browser/window/QrCodeImage.h"

namespace zent {
namespace {

// Looks a label up by its object name and returns null when no child has that name, so each call
// below assumes the widget names that label.
QLabel* Label(QWidget& w, const char* name) { return w.findChild<QLabel*>(QString::fromLatin1(name)); }

// One widget is taken through its states in order: diagnosis, try-now button, long press for the
// steps, a tap to shut them, then the wait screen, which must hide the button and footer set up
// earlier.
TEST(FaultNotice, ShowsTheDiagnosisPlainlyAndTheTechniciansViewOnlyAfterALongPress) {
  QWidget panel;
  panel.resize(1024, 700);
  FaultNotice notice(&panel);
  notice.setGeometry(panel.rect());
  StepResult port;
  port.step = LadderStep::Port;
  port.outcome = StepOutcome::Failed;
  port.millis = 3001;
  port.detail = "port 8080 accepts no connection";
  // The last field holds markup so that the footer check below can show it is printed as text, not
  // rendered.
  HelpDeskCard card{"till-3", "DEV-42", "192.168.1.20", "00-1A-2B-3C-4D-5E", "7.0.0.1", "<b>http://pos/</b>"};
  notice.ShowDiagnosis("服务器端口未开放", "请启动餐饮服务", 4, {port}, card);
  panel.show();

  EXPECT_EQ(FromQt(Label(notice, "lblFaultWhat")->text()), "服务器端口未开放");
  EXPECT_EQ(FromQt(Label(notice, "lblFaultTodo")->text()), "请启动餐饮服务");
  EXPECT_NE(FromQt(Label(notice, "lblFaultNext")->text()).find('4'), std::string::npos);
  QLabel* footer = Label(notice, "lblHelpDesk");
  EXPECT_EQ(footer->textFormat(), Qt::PlainText) << "a server's address is never markup";
  EXPECT_NE(FromQt(footer->text()).find("DEV-42"), std::string::npos);
  EXPECT_FALSE(Label(notice, "imgHelpDeskQr")->pixmap().isNull());

  auto* tryNow = notice.findChild<QPushButton*>(QStringLiteral("btnTryNow"));
  ASSERT_NE(tryNow, nullptr);
  EXPECT_GE(tryNow->minimumHeight(), 64) << "a finger must hit it";
  QSignalSpy asked(&notice, &FaultNotice::tryNowClicked);
  tryNow->click();
  EXPECT_EQ(asked.count(), 1);

  QLabel* steps = Label(notice, "lblLadderSteps");
  const QPoint spot(20, 20);
  // The first press lasts half a second, and the following three-second wait shows that the
  // released press does not still open the view later.
  QTest::mousePress(&notice, Qt::LeftButton, {}, spot);
  QTest::qWait(500);
  QTest::mouseRelease(&notice, Qt::LeftButton, {}, spot);
  QTest::qWait(3000);
  EXPECT_FALSE(steps->isVisible()) << "a short tap shows nothing";
  QTest::mousePress(&notice, Qt::LeftButton, {}, spot);
  // Held for 3.3 seconds, a margin above the three-second press the view needs.
  QTest::qWait(3300);
  EXPECT_TRUE(steps->isVisible());
  EXPECT_NE(FromQt(steps->text()).find("port 8080 accepts no connection"), std::string::npos);
  QTest::mouseRelease(&notice, Qt::LeftButton, {}, spot);
  QTest::mouseClick(&notice, Qt::LeftButton, {}, spot);
  EXPECT_FALSE(steps->isVisible()) << "a tap closes it";

  notice.ShowPleaseWait();
  EXPECT_EQ(FromQt(Label(notice, "lblFaultWhat")->text()), Translate("请稍候"));
  EXPECT_FALSE(tryNow->isVisible());
  EXPECT_FALSE(footer->isVisible());
}

TEST(QrCodeImage, EncodesTextsUpToTheCodesCapacity) {
  const QImage small = QrCodeImage("Lumo7 till\nhost: till-3\n", 3);
  ASSERT_FALSE(small.isNull());
  EXPECT_EQ(small.width(), small.height());
  EXPECT_EQ(small.pixel(0, 0), QColor(Qt::white).rgb()) << "a quiet zone around the code";
  // 5000 bytes is more than one code holds, and the result is then a null image.
  EXPECT_TRUE(QrCodeImage(std::string(5000, 'x'), 3).isNull()) << "more than a code holds";
}

}  // namespace
}  // namespace zent
