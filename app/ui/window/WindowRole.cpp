// The windowed roles on Qt: the application object, the search window, the
// monitor's window and progress windows beside one-shot work, each behind a
// C entry of the window library that start-up loads (ui/WindowLaunch.h).
#include "ui/window/WindowRole.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <thread>

#include "ui/window/MonitorRole.h"
#include "ui/window/MonitorWindow.h"
#include "ui/window/SearchWindow.h"
#include "ui/window/WindowReporter.h"
#include "util/ProgramNames.h"

namespace {

// The one application object of a windowed role.
std::unique_ptr<QApplication> MakeApplication() {
  static int argc = 1;
  static char name[] = "Lookwise56";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(kAppName);
  QApplication::setApplicationVersion(kAppVersion);
  QGuiApplication::setDesktopFileName("lookwise");
  return app;
}

}  // namespace

int OpenWithProgressWindows(const std::function<int()>& work) {
  std::unique_ptr<QApplication> app = MakeApplication();
  QApplication::setQuitOnLastWindowClosed(false);
  CWindowReporter reporter;
  int rc = 0;
  std::thread worker([&] {
    rc = work();
    QMetaObject::invokeMethod(app.get(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app->exec();
  worker.join();
  return rc;
}

int OpenSearchWindow(WindowRoleContext& ctx) {
  std::unique_ptr<QApplication> appObject = MakeApplication();
  QApplication& app = *appObject;
  CWindowReporter reporter;
  int rc = 0;
  {
    CSearchWindow window(ctx);
    window.show();
    // A new index: the paths page first, with the defaults filled in.
    if (ctx.newIndex) QTimer::singleShot(0, &window, [&window] { window.OpenConfiguration(0); });
    rc = app.exec();
  }
  return rc;
}

int OpenMonitorWindow(MonitorWindowContext& ctx) {
  std::unique_ptr<QApplication> app = MakeApplication();
  // In the tray the monitor has no window open, and it still runs.
  QApplication::setQuitOnLastWindowClosed(false);
  CWindowReporter reporter;
  CMonitorSession session(ctx);
  session.onStopped = [] { QCoreApplication::quit(); };
  if (!session.Stopped()) app->exec();
  return session.ExitCode();
}

int LookwiseRunSearchWindow(WindowRoleContext* ctx) { return OpenSearchWindow(*ctx); }
int LookwiseRunMonitorWindow(MonitorWindowContext* ctx) { return OpenMonitorWindow(*ctx); }
int LookwiseRunWithProgressWindows(const std::function<int()>* work) { return OpenWithProgressWindows(*work); }
