/*
 * Builds the notice's parts once as hidden children, to be filled and shown by ShowDiagnosis or
 * ShowPleaseWait; Clear hides every part, drops the QR image and stops both timers. A one-second
 * timer counts secondsLeft_ down and rewrites the countdown line, and the try-now button stops it
 * before emitting tryNowClicked. A press held kLongPressMs shows the steps over the whole notice.
 * LayOut runs after each show, resize and KeepClear, placing QR and footer at the bottom and the
 * box around the kept-clear area.
 */
#include "browser/window/FaultNotice.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/QtText.h"
#include "browser/window/QrCodeImage.h"
#include "common/TextFill.h"

namespace zent {
namespace {

// Releasing earlier stops the single-shot timer, so a shorter press opens nothing.
constexpr int kLongPressMs = 3000;

// White on the dark boxes the notice paints (a palette, not a style sheet: no style sheet
// machinery on the window's thread when the first diagnosis shows).
QLabel* MakeLabel(QWidget* parent, const char* name, int pixelSize, bool bold) {
  auto* label = new QLabel(parent);  // owned by its parent (Qt)
  label->setObjectName(QString::fromLatin1(name));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Window, QColor(0, 0, 0, 220));
  label->setPalette(palette);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);  // the texts may carry a server's words
  return label;
}

QString Outcome(StepOutcome outcome) {
  switch (outcome) {
    case StepOutcome::Passed: return Tr("通过");
    case StepOutcome::Failed: return Tr("失败");
    case StepOutcome::Skipped: return Tr("不适用");
    case StepOutcome::NotRun: return Tr("未检查");
  }
  // Reached only for a value outside the four cases; the row then shows no outcome.
  return {};
}

}  // namespace

FaultNotice::FaultNotice(QWidget* panel) : QWidget(panel) {
  setObjectName(QStringLiteral("pnlFault"));
  box_ = new QWidget(this);
  box_->setObjectName(QStringLiteral("pnlFaultBox"));
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(24, 18, 24, 18);
  column->setSpacing(10);
  what_ = MakeLabel(box_, "lblFaultWhat", 30, true);
  todo_ = MakeLabel(box_, "lblFaultTodo", 22, false);
  countdown_ = MakeLabel(box_, "lblFaultNext", 16, false);
  tryNow_ = new QPushButton(box_);
  tryNow_->setObjectName(QStringLiteral("btnTryNow"));
  tryNow_->setMinimumSize(220, 72);  // a finger's size on a till's screen
  QFont buttonFont = tryNow_->font();
  buttonFont.setPixelSize(22);
  tryNow_->setFont(buttonFont);
  tryNow_->setFocusPolicy(Qt::NoFocus);
  column->addWidget(what_);
  column->addWidget(todo_);
  column->addWidget(countdown_);
  column->addWidget(tryNow_, 0, Qt::AlignHCenter);
  connect(tryNow_, &QPushButton::clicked, this, [this] {
    countdown_->setText(Tr("正在检查…"));
    ticker_.stop();
    emit tryNowClicked();
  });

  footer_ = MakeLabel(this, "lblHelpDesk", 13, false);
  footer_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  footer_->setMargin(4);
  qr_ = new QLabel(this);
  qr_->setObjectName(QStringLiteral("imgHelpDeskQr"));
  steps_ = MakeLabel(this, "lblLadderSteps", 16, false);
  steps_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  steps_->setMargin(24);
  steps_->setAutoFillBackground(true);
  steps_->hide();

  ticker_.setInterval(1000);
  connect(&ticker_, &QTimer::timeout, this, [this] {
    // Stops at 0 rather than going negative; the ticker keeps running and shows 0 until the
    // caller's next run replaces the notice.
    if (secondsLeft_ > 0) --secondsLeft_;
    ShowCountdown();
  });
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connect(&longPress_, &QTimer::timeout, this, [this] {
    steps_->show();
    steps_->raise();
  });
  // Everything, the notice itself included, starts hidden and both timers stopped.
  Clear();
}

void FaultNotice::ShowDiagnosis(const std::string& what, const std::string& todo, int nextInSeconds,
                                const std::vector<StepResult>& steps, const HelpDeskCard& card) {
  what_->setText(ToQt(what));
  todo_->setText(ToQt(todo));
  what_->show();
  todo_->show();
  tryNow_->setText(Tr("立即重试"));
  tryNow_->show();
  countdown_->show();
  secondsLeft_ = nextInSeconds;
  ShowCountdown();
  ticker_.start();
  box_->show();

  footer_->setText(ToQt(HelpDeskLine(card, [](std::string_view label) { return Translate(label); })));
  footer_->show();
  // The QR label shows only when an image came back; without it LayOut gives the footer the full
  // width.
  const QImage code = QrCodeImage(HelpDeskQrText(card, what, todo), 3);
  qr_->setPixmap(QPixmap::fromImage(code));
  qr_->resize(code.size());
  qr_->setVisible(!code.isNull());

  QString rows = Tr("检查步骤") + QStringLiteral("\n\n");
  for (const StepResult& r : steps) {
    rows += ToQt(Translate(LadderStepName(r.step))) + QStringLiteral(": ") + Outcome(r.outcome);
    // A step that did not run gets no time. Example row: "name: outcome (12 ms) — detail".
    if (r.outcome != StepOutcome::NotRun) rows += QStringLiteral(" (%1 ms)").arg(r.millis);
    if (!r.detail.empty()) rows += QStringLiteral(" — ") + ToQt(r.detail);
    rows += QLatin1Char('\n');
  }
  steps_->setText(rows);
  show();
  // After show(), because LayOut reads isVisible() of the QR and footer, which is false while the
  // notice itself is hidden.
  LayOut();
}

void FaultNotice::ShowPleaseWait() {
  // Clearing first leaves no countdown, button, footer, QR or steps from an earlier diagnosis:
  // only the box with its one line.
  Clear();
  what_->setText(Tr("请稍候"));
  what_->show();
  box_->show();
  show();
  LayOut();
}

void FaultNotice::Clear() {
  ticker_.stop();
  longPress_.stop();
  for (QWidget* w : std::initializer_list<QWidget*>{what_, todo_, countdown_, tryNow_, box_, footer_, qr_, steps_})
    w->hide();
  qr_->clear();
  hide();
}

void FaultNotice::ShowCountdown() {
  countdown_->setText(ToQt(FillText(Translate("%s 秒后自动重试"), std::to_string(secondsLeft_))));
}

void FaultNotice::mousePressEvent(QMouseEvent* event) {
  // A press that closes the steps does not start a new long press.
  if (steps_->isVisible()) {
    steps_->hide();  // a tap closes the technician's view
  } else {
    longPress_.start();
  }
  event->accept();
}

void FaultNotice::mouseReleaseEvent(QMouseEvent* event) {
  longPress_.stop();
  event->accept();
}

void FaultNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The dark backgrounds are painted only behind visible parts; the steps label fills its own
  // background instead.
  if (box_->isVisible()) {
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(box_->geometry(), 12, 12);
  }
  if (footer_->isVisible()) {
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRect(footer_->geometry());
  }
}

void FaultNotice::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void FaultNotice::KeepClear(const QRect& area) {
  keepClear_ = area;
  LayOut();
}

void FaultNotice::LayOut() {
  const QRect area = rect();
  // Example: an 800×600 notice with a 99-pixel QR puts it at x 691, and the footer gets 800−99−30
  // = 671 pixels, never under 50.
  const int qrSide = qr_->isVisible() ? qr_->width() : 0;
  qr_->move(area.width() - qrSide - 10, area.height() - qr_->height() - 10);
  const int footerWidth = std::max(area.width() - qrSide - 30, 50);
  footer_->setFixedWidth(footerWidth);
  // heightForWidth gives −1 when the label cannot answer; the size hint's height is used then.
  const int footerHeight = footer_->heightForWidth(footerWidth);
  footer_->setFixedHeight(footerHeight > 0 ? footerHeight : footer_->sizeHint().height());
  footer_->move(10, area.height() - footer_->height() - 10);
  // With no footer the box may use the space down to the bottom edge.
  const int footerTop = footer_->isVisible() ? footer_->y() : area.height();

  // Example: 600 wide gives a 560-pixel box; 1920 wide is capped at 720; the box is never narrower
  // than 100.
  box_->setFixedWidth(std::max(std::min(area.width() - 40, 720), 100));
  box_->adjustSize();
  // Below the loading text when it fits above the footer, else above it, else over the middle.
  int top = -1;
  if (keepClear_.isValid()) {
    // Example: kept area bottom 300, box 200 high, footer top 560: 300+16+200 = 516 ≤ 550, so the
    // box sits at 316.
    if (keepClear_.bottom() + 16 + box_->height() <= footerTop - 10) {
      top = keepClear_.bottom() + 16;
    } else if (keepClear_.top() - 16 - box_->height() >= 10) {
      top = keepClear_.top() - 16 - box_->height();
    }
  }
  // Centred vertically, never closer than 10 pixels to the top.
  if (top < 0) top = std::max(10, (area.height() - box_->height()) / 2);
  box_->move((area.width() - box_->width()) / 2, top);
  // The steps cover the whole notice so a tap anywhere reaches mousePressEvent and closes them.
  steps_->setGeometry(area);
}

}  // namespace zent
