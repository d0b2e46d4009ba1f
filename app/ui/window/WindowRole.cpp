// The windowed search role and the choice between windows and terminal.
#include "ui/window/WindowRole.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <strings.h>

#include <thread>

#include "ui/window/MonitorRole.h"
#include "ui/window/MonitorWindow.h"
#include "ui/window/SearchWindow.h"
#include "ui/window/WindowReporter.h"
#include "util/ProgramNames.h"

eDisplayChoice TakeDisplayChoice(std::vector<std::string>& args) {
  eDisplayChoice choice = eDisplayChoice::kAuto;
  for (auto it = args.begin(); it != args.end();) {
    const std::string& a = *it;
    const char* name = a.c_str();
    if (a.rfind("--", 0) == 0)
      name += 2;
    else if (a.rfind("-", 0) == 0)
      name += 1;
    else {
      ++it;
      continue;
    }
    if (strcasecmp(name, "gui") == 0)
      choice = eDisplayChoice::kWindow;
    else if (strcasecmp(name, "terminal") == 0)
      choice = eDisplayChoice::kTerminal;
    else {
      ++it;
      continue;
    }
    it = args.erase(it);
  }
  return choice;
}

bool WantWindows(eDisplayChoice choice) {
  if (choice != eDisplayChoice::kAuto) return choice == eDisplayChoice::kWindow;
  for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* v = std::getenv(var);
    if (v && *v) return true;
  }
  return false;
}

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

int RunWithProgressWindows(const std::function<int()>& work) {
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

int RunSearchWindow(WindowRoleContext& ctx) {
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

int RunMonitorWindow(MonitorWindowContext& ctx) {
  std::unique_ptr<QApplication> app = MakeApplication();
  // In the tray the monitor has no window open, and it still runs.
  QApplication::setQuitOnLastWindowClosed(false);
  CWindowReporter reporter;
  CMonitorSession session(ctx);
  session.onStopped = [] { QCoreApplication::quit(); };
  if (!session.Stopped()) app->exec();
  return session.ExitCode();
}
