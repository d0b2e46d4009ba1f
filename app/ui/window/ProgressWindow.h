// The progress window as a Qt dialog: title, the main line (paths shortened
// in the middle), the bar, the second line with the time estimate, and
// Cancel. The library's progress window keeps its own thread and its own
// arithmetic; this dialog only shows what it is handed (ProgressView) on
// the window thread, so the worker never waits for the window and the
// window never waits for the worker.
#pragma once

#include <QDialog>
#include <memory>

#include "progress/ProgressShower.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CProgressDialog(ProgressCancelFn cancel, QWidget* parent = nullptr);

  // Shows `view` (on the window thread).
  void Show(const ProgressView& view);

  // --- What is shown, for the tests -------------------------------------------
  QString MainText() const { return mainFull_; }
  QString SecondText() const;
  int BarValue() const;
  bool BarShown() const;
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  // Closing the window or Escape is the Cancel button: the operation decides
  // when the window goes.
  void reject() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DoCancel();
  void ElideMain();

  ProgressCancelFn cancelFn_;
  QLabel* main_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* second_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QString mainFull_;
  bool mainIsPath_ = false;
  bool canceled_ = false;
};

// A progress window drawn by a CProgressDialog: made and fed from the
// progress window's thread, shown on the application's thread.
std::unique_ptr<IProgressWindow> MakeProgressWindow(ProgressCancelFn cancel);
