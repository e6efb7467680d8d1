// The diagnosis over the loading panel's pictures: what is wrong and what to do (two large
// lines), the countdown to the next try and a "try now" button a finger can hit; at its foot
// the help desk's line and QR code. A press held for three seconds shows the ladder's steps
// with their results and times (the technician's view; a tap closes it). It offers no settings
// and no tools. The secondary screen shows only a calm "please wait".
#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

#include "diagnosis/HelpDeskCard.h"
#include "diagnosis/LadderSteps.h"

class QLabel;
class QPushButton;

namespace zent {

class FaultNotice : public QWidget {
  Q_OBJECT
 public:
  explicit FaultNotice(QWidget* panel);

  // A run's diagnosis (texts already translated), the seconds to the next run, the steps for
  // the technician's view and the help desk's card.
  void ShowDiagnosis(const std::string& what, const std::string& todo, int nextInSeconds,
                     const std::vector<StepResult>& steps, const HelpDeskCard& card);
  void ShowPleaseWait();
  // The loading text's place on the panel: the diagnosis goes below it where there is room.
  void KeepClear(const QRect& area);
  // Nothing over the pictures.
  void Clear();

 signals:
  void tryNowClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void LayOut();
  void ShowCountdown();

  QWidget* box_;
  QLabel* what_;
  QLabel* todo_;
  QLabel* countdown_;
  QPushButton* tryNow_;
  QLabel* footer_;
  QLabel* qr_;
  QLabel* steps_;
  QTimer ticker_;  // the countdown, once a second while shown
  QTimer longPress_;
  int secondsLeft_ = 0;
  QRect keepClear_;
};

}  // namespace zent
