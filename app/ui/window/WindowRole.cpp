// The windowed search role: the Qt application and the search window.
#include "ui/window/WindowRole.h"

#include <QApplication>
#include <QTimer>

#include "ui/window/SearchWindow.h"
#include "ui/window/WindowReporter.h"
#include "util/ProgramNames.h"

int OpenSearchWindow(WindowRoleContext& ctx) {
  static int argc = 1;
  static char name[] = "Lookwise56";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationName(kAppName);
  QApplication::setApplicationVersion(kAppVersion);
  QGuiApplication::setDesktopFileName("lookwise");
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

int LookwiseRunSearchWindow(WindowRoleContext* ctx) { return OpenSearchWindow(*ctx); }
