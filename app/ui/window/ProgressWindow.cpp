// The progress window as a Qt dialog.
#include "ui/window/ProgressWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "progress/ProgressMath.h"
#include "util/ProgramNames.h"

namespace {

// Converts using the string's byte count rather than a terminating zero, so the whole UTF-8 range
// reaches the label, embedded zeros included.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Appended to the second line while a cancel is under way; Show adds it on each draw, so it goes
// away as soon as a view stops saying it is canceling.
constexpr const char* kCancelingText = " (Please Wait, Canceling...)";

}  // namespace

CProgressDialog::CProgressDialog(ProgressCancelFn cancel, QWidget* parent)
    : QDialog(parent), cancelFn_(std::move(cancel)) {
  setWindowTitle(kAppName);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* v = new QVBoxLayout(this);
  main_ = new QLabel;
  main_->setMinimumWidth(420);
  main_->setTextFormat(Qt::PlainText);
  bar_ = new QProgressBar;
  // The bar's range is the one the progress arithmetic uses; Show clamps each position into it.
  bar_->setRange(0, progress::kBarMax);
  bar_->setTextVisible(false);
  bar_->setVisible(false);
  second_ = new QLabel;
  second_->setTextFormat(Qt::PlainText);
  second_->setWordWrap(true);
  cancel_ = new QPushButton("Cancel");
  // Hidden until a view asks for it, which also makes Escape and closing do nothing (see reject).
  cancel_->setVisible(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  v->addWidget(main_);
  v->addWidget(bar_);
  v->addWidget(second_);
  v->addLayout(buttons);
  // The button and reject share DoCancel, so both cancel at most once.
  connect(cancel_, &QPushButton::clicked, this, [this] { DoCancel(); });
}

void CProgressDialog::Show(const ProgressView& view) {
  // An empty title falls back to the program's name rather than leaving the title bar blank.
  setWindowTitle(view.title.empty() ? QString(kAppName) : Q(view.title));
  // The full line is kept apart from the label text so the tooltip shows it whole and ElideMain
  // can shorten it again on each resize.
  mainFull_ = Q(view.mainLine);
  mainIsPath_ = view.mainIsPath;
  main_->setToolTip(mainFull_);
  ElideMain();
  bar_->setVisible(view.barVisible);
  // For example, a position of -5 is drawn as 0, and one past kBarMax is drawn as full.
  bar_->setValue(std::clamp(view.barPos, 0, progress::kBarMax));
  QString second = Q(view.secondLine);
  if (view.canceling) second += kCancelingText;
  second_->setText(second);
  second_->setVisible(!second.isEmpty());
  cancel_->setVisible(view.cancelVisible);
  // Cancel stays visible but greyed once a cancel is pending or the work has ended, so it cannot
  // be pressed a second time.
  cancel_->setEnabled(!view.canceling && !view.completed && !view.failed);
  if (view.failed) main_->setForegroundRole(QPalette::BrightText);
  // Showing and raising happen only when the visibility changes, so repeated draws do not keep
  // pulling the window to the front.
  if (view.visible && !isVisible()) {
    show();
    raise();
  } else if (!view.visible && isVisible()) {
    hide();
  }
}

QString CProgressDialog::SecondText() const { return second_->text(); }
int CProgressDialog::BarValue() const { return bar_->value(); }
bool CProgressDialog::BarShown() const { return !bar_->isHidden(); }

void CProgressDialog::DoCancel() {
  // canceled_ is never cleared, so cancelFn_ runs once per dialog however often Cancel or Escape
  // come.
  if (canceled_) return;
  canceled_ = true;
  cancel_->setEnabled(false);
  if (cancelFn_) cancelFn_();
}

void CProgressDialog::reject() {
  // Without a visible Cancel button, Escape and the close box are ignored and the dialog stays
  // until a view hides it.
  if (cancel_->isVisible()) DoCancel();
}

void CProgressDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ElideMain();
}

void CProgressDialog::ElideMain() {
  // Before the first layout the label can report a smaller width; the 420-pixel minimum keeps the
  // first eliding from cutting too much.
  const int width = std::max(main_->width(), main_->minimumWidth());
  // Paths are shortened in the middle so the file name at the end stays readable; other text loses
  // its end.
  main_->setText(main_->fontMetrics().elidedText(mainFull_, mainIsPath_ ? Qt::ElideMiddle : Qt::ElideRight, width));
}

namespace {

// What the progress thread and the window thread share: the latest view
// and the dialog. The progress thread only writes the view and queues a
// call; the dialog is touched on the window thread alone.
struct SharedProgress {
  std::mutex mutex;
  ProgressView latest;
  bool drawQueued = false;
  // QPointer turns null when the dialog is deleted, which is what the queued jobs test before
  // touching it.
  QPointer<CProgressDialog> dialog;  // window thread only
};

class CQtProgressWindow : public IProgressWindow {
 public:
  explicit CQtProgressWindow(ProgressCancelFn cancel) : shared_(std::make_shared<SharedProgress>()) {
    std::shared_ptr<SharedProgress> shared = shared_;
    // The dialog is made later on the window thread; queued calls to the application object arrive
    // in the order they were posted, so a Draw posted after this finds the dialog already there.
    OnWindowThread([shared, cancel = std::move(cancel)] {
      // Over the main window that started the work; a box or dialog that
      // is active now may close before the work ends, and would take the
      // progress window with it.
      auto* dialog = new CProgressDialog(cancel, qobject_cast<QMainWindow*>(QApplication::activeWindow()));
      // Closing must only hide the dialog; it is deleted in the destructor's queued job.
      dialog->setAttribute(Qt::WA_DeleteOnClose, false);
      shared->dialog = dialog;
    });
  }

  ~CQtProgressWindow() override {
    std::shared_ptr<SharedProgress> shared = shared_;
    // The lambda holds its own copy of the shared state, so the job can still run after this
    // object is gone.
    OnWindowThread([shared] {
      if (!shared->dialog) return;
      shared->dialog->hide();
      shared->dialog->deleteLater();
      shared->dialog = nullptr;
    });
  }

  void Draw(const ProgressView& view) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->latest = view;
    // Views that come faster than the window draws are folded into one.
    if (shared_->drawQueued) return;
    shared_->drawQueued = true;
    std::shared_ptr<SharedProgress> shared = shared_;
    OnWindowThread([shared] {
      ProgressView view;
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        view = shared->latest;
        // Cleared under the lock together with taking the view, so a Draw that follows queues a
        // fresh call and is not lost.
        shared->drawQueued = false;
      }
      // Drawn outside the lock so the progress thread never waits while the dialog paints.
      if (shared->dialog) shared->dialog->Show(view);
    });
  }

 private:
  static void OnWindowThread(std::function<void()> job) {
    // With no application object the job is dropped and nothing is shown.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
  }

  std::shared_ptr<SharedProgress> shared_;
};

}  // namespace

std::unique_ptr<IProgressWindow> MakeProgressWindow(ProgressCancelFn cancel) {
  return std::make_unique<CQtProgressWindow>(std::move(cancel));
}
