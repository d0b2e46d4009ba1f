// Pictures of the desktop windows for the README: a small tree of sample
// documents is indexed by the real program in a private data folder, then
// the real search window (a search with results), the viewer, the paths
// page and the monitor window (the real monitor applying a few changes)
// are shown and each is saved as a PNG into the folder given.
// Run by scripts/screenshots.sh under xvfb-run.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "db/SysSettings.h"
#include "paths/PathMgr.h"
#include "services/AppSettings.h"
#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "services/AppSettings.h"
#include "ui/window/ConfigDialog.h"
#include "ui/window/FileViewer.h"
#include "ui/window/MonitorWindow.h"
#include "ui/window/ResultModel.h"
#include "ui/window/SearchWindow.h"
#include "ui/window/WindowReporter.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so nested names such as "Finance/Archive/..." can be written.
// The stream truncates an existing file, which is how the monitor step later changes Holiday.txt.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Wraps the binary and each argument in single quotes, so names with spaces like "Budget report
// 2026.txt" reach the program as one argument. All output is discarded. The result is the raw
// status from std::system, so callers treat only 0 as success.
int Run(const std::vector<std::string>& args) {
  std::string cmd = std::string("'") + LOOKWISE_BIN + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  return std::system((cmd + " >/dev/null 2>&1").c_str());
}

// Each round handles pending events for at most 10 ms and then sleeps 5 ms. The 3000 rounds
// therefore give the condition at least 15 seconds. The last check after the loop lets a condition
// met in the final round still count.
template <typename F>
bool WaitUntil(F done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Forty rounds of events and 10 ms sleeps, at least 400 ms, give layouts and repaints time to
// finish before a widget is grabbed.
void Settle() {
  for (int i = 0; i < 40; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The widget is rendered to a pixmap, and the ".png" ending of the name picks the image format.
// The return value feeds main's failure count.
bool Save(QWidget* w, const std::string& file) {
  Settle();
  const bool ok = w->grab().save(QString::fromStdString(file));
  std::printf("%s %s\n", ok ? "saved" : "FAILED", file.c_str());
  return ok;
}

// `root` must end in "/" because every name is appended to it directly. Most files contain "budget
// report", so the search fills the list; Holiday.txt and style.css do not. The monthly reports
// give twelve more hits, and report 3, for example, says "21 items" (3 * 7).
void MakeTree(const std::string& root) {
  const char* budget =
      "Budget report for the second quarter.\n\nThe budget of the garden project grew by four percent; the "
      "annual budget report lists every cost.\nTravel stays within the budget.\n\nSummary: the budget report "
      "was approved by the board.\n";
  Write(root + "Finance/Budget report 2026.txt", budget);
  Write(root + "Finance/Quarterly budget report.md", std::string("# Quarterly budget report\n\n") + budget);
  Write(root + "Finance/budget-notes.txt", "Notes: the budget meeting moved to Friday. Budget report draft.\n");
  Write(root + "Finance/Archive/Budget report 2025.txt", budget);
  Write(root + "Finance/Archive/old budget report.csv", "item,budget\nreport,120\n");
  Write(root + "Projects/Garden/plan.txt", "Garden plan: the budget report asks for fewer roses.\n");
  Write(root + "Projects/Garden/README.md", "The garden project. See the budget report in Finance.\n");
  Write(root + "Projects/Website/budget.html",
        "<html><body><h1>Budget</h1><p>The budget report of the web site.</p></body></html>\n");
  Write(root + "Projects/Website/style.css", "body { color: #333 }\n");
  Write(root + "Letters/To the board.txt", "Dear board, the budget report is attached.\n");
  Write(root + "Letters/Holiday.txt", "We went to the sea.\n");
  for (int i = 1; i <= 12; ++i)
    Write(root + "Reports/Monthly report " + std::to_string(i) + ".txt",
          "Monthly report " + std::to_string(i) + ": the budget report shows " + std::to_string(i * 7) +
              " items.\n");
}

}  // namespace

// Exits with 2 on a missing argument, with 1 when indexing, opening the database or any wait
// fails, and otherwise with 1 only if some picture was not saved.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_screenshots OUTPUT-FOLDER\n");
    return 2;
  }
  // The trailing "/" lets picture names be appended directly.
  const std::string outDir = fs::absolute(argv[1]).string() + "/";
  fs::create_directories(outDir);
  // The private data folder keeps the program runs off the display; the
  // windows of this process use it.
  const char* display = std::getenv("DISPLAY");
  const std::string displayName = display ? display : "";
  testdb::TempHome home;
  const std::string root = home.Dir() + "Documents/";
  MakeTree(root);
  // The short-circuit skips the reindex when adding the path already failed.
  if (Run({"/Paths", "add", root}) != 0 || Run({"/Reindex", root}) != 0) {
    std::fprintf(stderr, "cannot index the sample tree\n");
    return 1;
  }

  // DISPLAY was read before the private folder was set up and is put back here, before the
  // QApplication starts, so the windows open on the display the script provides.
  if (!displayName.empty()) setenv("DISPLAY", displayName.c_str(), 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Lookwise");
  platform::RegistryStore registry(home.Dir() + "registry");
  CLogMgr log;
  log.UseRegistry(&registry);
  log.Init(home.Dir() + "logs/", home.Dir(), "LookwiseShots");
  MAdoDb db;
  db.SetLogMgr(&log);
  // The database is the one the reindex run just filled inside the private folder.
  if (!db.OpenConn("Provider=SQLite;Data Source=" + home.Lookwise() + "LwFs40.sdf")) return 1;
  WindowRoleContext ctx;
  ctx.app.db = &db;
  ctx.app.log = &log;
  CAppSettings settings;
  settings.dbPath = home.Lookwise();
  ctx.app.settings = &settings;
  ctx.store = &registry;

  int failed = 0;
  {
    CSearchWindow window(ctx);
    window.resize(1100, 620);
    window.show();
    QTest::keyClicks(window.SearchBox()->lineEdit(), "budget report");
    // Typed keys can start searches for each prefix. Waiting until no search runs and the shown
    // text is the whole phrase makes sure the rows belong to "budget report".
    if (!WaitUntil([&] { return !window.Searching() && window.ShownText() == "budget report"; })) return 1;
    window.Table()->setFocus();
    // Focus plus a selected first row makes the picture show a highlighted row.
    window.Table()->selectRow(0);
    failed += !Save(&window, outDir + "search.png");

    // If the file is not listed, the viewer falls back to the first row.
    int row = 0;
    for (int i = 0; i < window.Model()->RowCount(); ++i)
      if (window.Model()->Row(i)->name == "Budget report 2026.txt") row = i;
    // The viewer gets the search text, so it marks those words; NextMatch then moves the current
    // mark off the first match.
    CFileViewer viewer(window, *window.Model()->Row(row), "budget report");
    viewer.resize(760, 420);
    viewer.show();
    if (!WaitUntil([&] { return viewer.Loaded(); })) return 1;
    viewer.NextMatch();
    failed += !Save(&viewer, outDir + "viewer.png");
    viewer.close();

    CConfigDialog paths(window, ctx, CConfigDialog::kPathsPage);
    paths.resize(760, 460);
    paths.show();
    if (!WaitUntil([&] { return paths.Loaded(); })) return 1;
    failed += !Save(&paths, outDir + "paths.png");
    paths.close();
    window.close();
  }

  // The monitor on the sample tree alone (not the whole disk), applying a
  // few changes as a user makes them.
  if (Run({"/Paths", "remove", "/"}) != 0) return 1;
  {
    CWindowReporter reporter;
    CPathMgr pathRules;
    CDbSysSettings sys;
    // Reloading after the "/" removal makes the monitor watch only the sample tree.
    if (!pathRules.Reload(&db) || !sys.Load(db)) return 1;
    // A separate settings object for the monitor; the search window's one is out of scope here.
    CAppSettings settings;
    settings.dbPath = home.Lookwise();
    MonitorWindowContext mctx;
    mctx.app.db = &db;
    mctx.app.log = &log;
    mctx.app.paths = &pathRules;
    mctx.app.dbSettings = &sys;
    mctx.app.settings = &settings;
    mctx.options.priority = mpMax;
    CMonitorSession session(mctx);
    CMonitorWindow& monitor = session.Window();
    monitor.resize(1000, 420);
    monitor.show();
    auto rows = [&] { return monitor.Activity()->topLevelItemCount(); };
    // The changes are made only after the first reindex has ended and left its rows. Otherwise the
    // reindex itself could pick them up instead of the monitor.
    if (!WaitUntil([&] { return rows() >= 3 && !monitor.ReindexRunning(); })) return 1;
    // Four changes follow: a new file, a changed file, a deleted file and a file in a new folder.
    Write(root + "Finance/Budget report 2027.txt", "Budget report for the next year: the budget grows.\n");
    Write(root + "Letters/Holiday.txt", "We went to the sea, and then to the mountains.\n");
    fs::remove(root + "Finance/budget-notes.txt");
    fs::create_directories(root + "Projects/Orchard");
    Write(root + "Projects/Orchard/plan.txt", "Orchard plan: apples and pears within the budget.\n");
    // At least the three earlier rows plus one row per change: 3 + 4 = 7.
    if (!WaitUntil([&] { return rows() >= 7; })) return 1;
    Settle();
    failed += !Save(&monitor, outDir + "monitor.png");
    // The recorder answers Yes to the exit question, so no real box waits for a click. Waiting for
    // the session to stop lets the monitor end before the database is closed.
    platform::MessageBoxRecorder yes({platform::IDYES});
    monitor.ConfirmExit();
    if (!WaitUntil([&] { return session.Stopped(); })) return 1;
  }
  // Closed only after both blocks have destroyed their windows and the monitor session.
  db.Close();
  return failed ? 1 : 0;
}
