// Message boxes as windows.
#include "ui/window/WindowReporter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "progress/ProgressShower.h"
#include "ui/window/ProgressWindow.h"
#include "util/ProgramNames.h"

namespace {

// Passing the size means every byte of the string is converted, including any after an embedded
// NUL.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Builds and runs one modal QMessageBox. Widgets belong on the thread of the application object,
// which ShowWindowMessageBox makes sure of before calling this.
int ShowOnThisThread(const platform::MessageBoxRecord& box) {
  using namespace platform;
  // Parented to the active window when there is one; with none active the box has no parent.
  QMessageBox m(QApplication::activeWindow());
  m.setWindowTitle(Q(box.caption));
  // The text keeps its line breaks; CR LF pairs become one break.
  QString text = Q(box.text);
  text.replace("\r\n", "\n");
  // Without a heading the text is the box's main text; with one, the heading becomes the main text
  // and the text goes under it as informative text.
  if (box.heading.empty()) {
    m.setText(text);
  } else {
    m.setText(Q(box.heading));
    m.setInformativeText(text);
  }
  // Only the bits the MB_ICON values are compared in; any other value leaves the box without an
  // icon.
  switch (box.flags & 0xF0) {
    case MB_ICONERROR: m.setIcon(QMessageBox::Critical); break;
    case MB_ICONWARNING: m.setIcon(QMessageBox::Warning); break;
    case MB_ICONQUESTION: m.setIcon(QMessageBox::Question); break;
    case MB_ICONINFORMATION: m.setIcon(QMessageBox::Information); break;
    default: break;
  }
  // `first` is the button a box defaults to and `other` its second button, used only when
  // MB_DEFBUTTON2 is set; for OK alone `other` stays NoButton, so Ok stays the default.
  const bool second = (box.flags & MB_DEFBUTTON2) != 0;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton first = QMessageBox::Ok, other = QMessageBox::NoButton;
  // Only the bits the button sets are compared in; MB_OK and any set not listed get a single OK
  // button.
  switch (box.flags & 0xF) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; first = QMessageBox::Ok; other = QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; first = QMessageBox::Yes; other = QMessageBox::No; break;
    case MB_YESNOCANCEL:
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      first = QMessageBox::Yes;
      other = QMessageBox::No;
      break;
    default: buttons = QMessageBox::Ok; break;
  }
  m.setStandardButtons(buttons);
  // Example: MB_YESNO with MB_DEFBUTTON2 makes No the default; MB_OK with MB_DEFBUTTON2 keeps Ok.
  m.setDefaultButton(second && other != QMessageBox::NoButton ? other : first);
  if (box.flags & MB_SYSTEMMODAL) m.setWindowModality(Qt::ApplicationModal);
  // Ok, and closing the box without pressing a button, both reach the default branch.
  switch (m.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default:
      // Closing a question with the title bar's button is its Cancel (or No).
      if ((box.flags & 0xF) == MB_YESNO && m.clickedButton() == nullptr) return IDNO;
      // OK/Cancel and Yes/No/Cancel boxes closed without a button answer IDCANCEL.
      if ((box.flags & 0xF) != MB_OK && m.clickedButton() == nullptr) return IDCANCEL;
      return IDOK;
  }
}

}  // namespace

// With no application object there is nothing to show the box on, so it answers IDOK at once.
int ShowWindowMessageBox(const platform::MessageBoxRecord& box) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return platform::IDOK;
  if (QThread::currentThread() == app->thread()) return ShowOnThisThread(box);
  int answer = platform::IDCANCEL;
  // The lambda runs on the application's thread while this thread blocks until it returns, so
  // `answer` and `box`, captured by reference, stay alive for it.
  QMetaObject::invokeMethod(app, [&answer, &box] { answer = ShowOnThisThread(box); },
                            Qt::BlockingQueuedConnection);
  return answer;
}

// Hooks the library's message boxes and progress windows to the window forms; the destructor
// clears both hooks in the reverse order.
CWindowReporter::CWindowReporter() {
  platform::SetMessageBoxShower(ShowWindowMessageBox);
  SetProgressWindowFactory(MakeProgressWindow);
}

CWindowReporter::~CWindowReporter() {
  SetProgressWindowFactory({});
  platform::SetMessageBoxShower({});
}
