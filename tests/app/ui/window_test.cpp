// The desktop windows on Qt's offscreen platform, in this process, on the
// index the real program built: typing into the search box lists the files,
// the filters narrow the list, the viewer marks the words of the search,
// the paths page writes the rules, a library message box reaches a window,
// a reindex brings the list up to date; and, as processes, a second start
// hands over to the first window and "ExitNow" closes it.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>
#include <thread>

#include "UiFixture.h"
#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "ui/window/ConfigDialog.h"
#include "ui/window/FileViewer.h"
#include "ui/window/ResultModel.h"
#include "ui/window/SearchWindow.h"
#include "ui/window/ViewerText.h"
#include "ui/window/WindowReporter.h"
#include "ui/window/WindowRole.h"

namespace uitest {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "window_test";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Waits (processing the window's events) until `done` holds; false after
// 30 seconds.
template <typename F>
bool WaitUntil(F done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class WindowTest : public UiTest {
 protected:
  void SetUp() override {
    App();
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    registry_ = std::make_unique<platform::RegistryStore>(home_.Dir() + "registry");
    log_->UseRegistry(registry_.get());
    log_->Init(home_.Dir() + "logs/", home_.Dir(), "LookwiseTest");
    db_.SetLogMgr(log_.get());
    ASSERT_TRUE(db_.OpenConn("Provider=SQLite;Data Source=" + home_.Lookwise() + "LwFs40.sdf")) << db_.LastStatus().message();
    ctx_.search.db = &db_;
    ctx_.search.log = log_.get();
    ctx_.search.programFolder = home_.Lookwise();
    ctx_.store = registry_.get();
  }
  void TearDown() override {
    window_.reset();
    db_.Close();
    db_.SetLogMgr(nullptr);
    log_.reset();
  }

  CSearchWindow& Window() {
    window_ = std::make_unique<CSearchWindow>(ctx_);
    window_->show();
    return *window_;
  }
  // Types `text` into the search box and waits for its rows.
  void Type(const QString& text) {
    QLineEdit* edit = window_->SearchBox()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
    ASSERT_TRUE(WaitUntil([&] { return !window_->Searching() && window_->ShownText() == text.toStdString(); }))
        << text.toStdString();
  }
  // The listed files, relative to the tree.
  std::set<std::string> Listed() {
    std::set<std::string> names;
    for (int i = 0; i < window_->Model()->RowCount(); ++i) {
      std::string path = window_->Model()->Row(i)->FullPath();
      if (path.rfind(tree_, 0) == 0) path = path.substr(tree_.size());
      names.insert(path);
    }
    return names;
  }

  std::unique_ptr<platform::RegistryStore> registry_;
  std::unique_ptr<CLogMgr> log_ = std::make_unique<CLogMgr>();
  MAdoDb db_;
  WindowRoleContext ctx_;
  std::unique_ptr<CSearchWindow> window_;
};

TEST_F(WindowTest, TypingListsTheFilesAndEscapeClears) {
  CSearchWindow& w = Window();
  EXPECT_TRUE(w.SearchBox()->lineEdit()->hasFocus() || QApplication::focusWidget() == nullptr);
  Type("kangaroo");
  EXPECT_EQ(Listed(), KangarooFiles());
  EXPECT_EQ(w.StatusLine().toStdString().rfind("7 Files  (Searched ", 0), 0u) << w.StatusLine().toStdString();
  EXPECT_EQ(w.Table()->model()->rowCount(), 7);
  EXPECT_FALSE(w.Model()->data(w.Model()->index(0, CResultModel::kRelevance)).toString().isEmpty());

  Type("budget");
  EXPECT_EQ(Listed(), (std::set<std::string>{"alpha report.txt", "sub/annual.txt"}));

  // The arrow goes on into the list, Escape in the search box clears it all.
  QTest::keyClick(w.SearchBox()->lineEdit(), Qt::Key_Down);
  EXPECT_TRUE(w.Table()->hasFocus() || !w.Table()->isActiveWindow());
  QTest::keyClick(w.SearchBox()->lineEdit(), Qt::Key_Escape);
  EXPECT_EQ(w.Model()->RowCount(), 0);
  EXPECT_TRUE(w.SearchBox()->currentText().isEmpty());
}

TEST_F(WindowTest, FiltersNarrowTheList) {
  CSearchWindow& w = Window();
  w.FolderEdit()->setText(QString::fromStdString(tree_ + "sub"));
  Type("kangaroo");
  EXPECT_EQ(Listed(), (std::set<std::string>{"sub/annual.txt", "sub/kangaroo"}));

  // A name pattern alone, without search words.
  w.FolderEdit()->clear();
  w.NameEdit()->setText("*.md");
  w.SearchBox()->lineEdit()->clear();
  w.SearchNow();
  ASSERT_TRUE(WaitUntil([&] { return !w.Searching() && w.Model()->RowCount() == 1; }));
  EXPECT_EQ(Listed(), (std::set<std::string>{"other.md"}));
  w.NameEdit()->clear();

  // The extension box holds the counts of the last search; choosing one
  // keeps its rows (and the names without an extension).
  Type("kangaroo");
  QComboBox* ext = w.ExtBox();
  ASSERT_GE(ext->count(), 3);
  EXPECT_TRUE(ext->itemText(0).startsWith("--All Items--"));
  int txt = -1;
  for (int i = 0; i < ext->count(); ++i)
    if (ext->itemText(i).startsWith(".txt")) txt = i;
  ASSERT_GE(txt, 0);
  EXPECT_TRUE(ext->itemText(txt).contains("<6 files>")) << ext->itemText(txt).toStdString();
  const int before = w.SearchesDone();
  ext->setCurrentIndex(txt);
  emit ext->activated(txt);
  ASSERT_TRUE(WaitUntil([&] { return !w.Searching() && w.SearchesDone() > before; }));
  EXPECT_EQ(Listed(), KangarooFiles());

  // The row limit.
  w.MaxRowsBox()->setValue(2);
  Type("kangaroo");
  EXPECT_EQ(w.Model()->RowCount(), 2);
}

TEST_F(WindowTest, SortingByAColumnReordersTheRows) {
  CSearchWindow& w = Window();
  Type("kangaroo");
  w.Model()->sort(CResultModel::kName, Qt::AscendingOrder);
  std::vector<std::string> names;
  for (int i = 0; i < w.Model()->RowCount(); ++i) names.push_back(w.Model()->Row(i)->name);
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names.front(), "alpha report.txt");
  w.Model()->sort(CResultModel::kName, Qt::DescendingOrder);
  EXPECT_EQ(w.Model()->Row(0)->name, "tab\tname.txt");
  EXPECT_LT(CResultModel::ModifiedKey("1/02/2024  9:00:00AM"), CResultModel::ModifiedKey("1/02/2024  1:00:00PM"));
  EXPECT_LT(CResultModel::ModifiedKey("12/31/2023  11:59:59PM"), CResultModel::ModifiedKey("1/01/2024  12:00:00AM"));
}

TEST(HighlightTerms, WordsPhrasesAndWildcards) {
  struct Case {
    const char* search;
    std::vector<HighlightTerm> terms;
  } cases[] = {
      {"Kangaroo budget^3", {{"kangaroo", false, false}, {"budget", false, false}}},
      {"\"budget   Meeting\" budg*", {{"budget meeting", true, false}, {"budg", false, true}}},
      {"report :pdf -draft report", {{"report", false, false}}},
      {"\"unclosed phrase", {{"unclosed phrase", true, false}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HighlightTermsOf(c.search), c.terms) << c.search;
}

TEST_F(WindowTest, ViewerMarksEveryWordAndPhrase) {
  Write(tree_ + "viewer.txt", "Kangaroo one. kangaroos two; the kangaroo budget\nmeeting, and a budget meeting.\n");
  CSearchWindow& w = Window();
  Type("kangaroo");
  SearchOutputRow row;
  row.name = "viewer.txt";
  row.location = tree_;
  auto viewer = std::make_unique<CFileViewer>(w, row, "kangaroo* \"budget meeting\"");
  ASSERT_TRUE(WaitUntil([&] { return viewer->Loaded(); }));
  EXPECT_TRUE(viewer->Text().startsWith("Kangaroo one."));
  EXPECT_EQ(viewer->MatchCount(), 5);  // three forms of kangaroo, the phrase twice
  EXPECT_EQ(viewer->CurrentMatch(), 0);
  viewer->PreviousMatch();
  EXPECT_EQ(viewer->CurrentMatch(), 4);  // goes round
  viewer->NextMatch();
  viewer->NextMatch();
  EXPECT_EQ(viewer->CurrentMatch(), 1);
  EXPECT_EQ(viewer->Fact("Reader").toStdString().rfind("Plain text", 0), 0u) << viewer->Fact("Reader").toStdString();
  EXPECT_FALSE(viewer->Fact("Size").isEmpty());

  // A whole word does not match inside a longer one.
  auto whole = CFileViewer::FindMatches("kangaroos kangaroo", HighlightTermsOf("kangaroo"));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0], std::make_pair(10, 8));
}

TEST_F(WindowTest, PathsPageWritesTheRules) {
  CSearchWindow& w = Window();
  CConfigDialog page(w, ctx_, CConfigDialog::kPathsPage);
  ASSERT_TRUE(WaitUntil([&] { return page.Loaded(); }));
  const std::string extra = tree_ + "sub/";
  {
    platform::MessageBoxRecorder boxes;
    EXPECT_TRUE(page.AddPath(QString::fromStdString(extra), false));
    EXPECT_FALSE(page.AddPath(QString::fromStdString(tree_), true));  // listed already
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Your requested Path was added earlier.");
  }
  EXPECT_TRUE(page.AddOmit("skipme"));
  page.Apply();
  ASSERT_TRUE(WaitUntil([&] { return page.Saved(); }));
  EXPECT_TRUE(page.SaveOk());
  w.Worker().Drain();
  int include = -1, omit = 0;
  ASSERT_TRUE(db_.QueryOneInt("SELECT IncludeFiles FROM SettingPath WHERE IdxPath='" + extra + "'", include));
  EXPECT_EQ(include, 0);
  ASSERT_TRUE(db_.QueryOneInt("SELECT COUNT(*) FROM SettingPathOmit WHERE IdxPath='skipme'", omit));
  EXPECT_EQ(omit, 1);

  // Removing every index path is refused with the editor's text, and nothing
  // is deleted.
  std::vector<std::string> listed;
  for (const CMap_Path::Entry& e : page.Paths().Entries())
    if (!e.deleted) listed.push_back(e.idxPath);
  for (const std::string& p : listed) page.RemovePath(QString::fromStdString(p));
  {
    platform::MessageBoxRecorder boxes;
    page.Apply();
    ASSERT_TRUE(WaitUntil([&] { return page.Saved(); }));
    EXPECT_FALSE(page.SaveOk());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "At least one path must be included.  Please press [Add] or [Defaults].");
  }
  int stored = 0;
  ASSERT_TRUE(db_.QueryOneInt("SELECT COUNT(*) FROM SettingPath", stored));
  EXPECT_EQ(stored, static_cast<int>(listed.size()));
}

TEST_F(WindowTest, LibraryMessageBoxOfAWorkerIsAWindow) {
  CWindowReporter reporter;
  int answer = 0;
  std::thread worker([&] {
    answer = platform::ShowMessageBox("Lookwise", "Heading", "Delete the rows?\r\nThey are gone for good.",
                                      platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
  });
  // The box runs its own loop on this thread: a timer reads it and answers.
  QString title, text, informative;
  bool defaultIsNo = false;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (!box || !box->isVisible()) continue;
      title = box->windowTitle();
      text = box->text();
      informative = box->informativeText();
      defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
      box->button(QMessageBox::Yes)->click();
    }
  });
  answerer.start(20);
  ASSERT_TRUE(WaitUntil([&] { return answer != 0; }));
  worker.join();
  EXPECT_EQ(answer, platform::IDYES);
  EXPECT_EQ(title, "Lookwise");
  EXPECT_EQ(text, "Heading");
  EXPECT_EQ(informative, "Delete the rows?\nThey are gone for good.");
  EXPECT_TRUE(defaultIsNo);
}

TEST_F(WindowTest, ReindexOfANewFolderReachesTheOpenWindow) {
  CSearchWindow& w = Window();
  Type("kangaroo");
  ASSERT_EQ(w.Model()->RowCount(), 7);
  Write(tree_ + "later/kangaroo news.txt", "kangaroo");
  Outcome reindex = Run({"/Reindex", tree_});
  ASSERT_EQ(reindex.exitCode, 0) << reindex.err;
  // The reindex's clear-cache message makes the window search again.
  EXPECT_TRUE(WaitUntil([&] { return !w.Searching() && w.Model()->RowCount() == 8; }));
}

TEST(DisplayChoice, TakenFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    eDisplayChoice choice;
    std::vector<std::string> left;
  } cases[] = {
      {{"/Search", "/home/me"}, eDisplayChoice::kAuto, {"/Search", "/home/me"}},
      {{"--gui"}, eDisplayChoice::kWindow, {}},
      {{"--GUI", "/Search", "-terminal"}, eDisplayChoice::kTerminal, {"/Search"}},
      {{"/gui"}, eDisplayChoice::kAuto, {"/gui"}},  // a folder named gui
  };
  for (Case& c : cases) {
    std::vector<std::string> args = c.args;
    EXPECT_EQ(TakeDisplayChoice(args), c.choice);
    EXPECT_EQ(args, c.left);
  }
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_FALSE(WantWindows(eDisplayChoice::kAuto));
  EXPECT_TRUE(WantWindows(eDisplayChoice::kWindow));
  setenv("DISPLAY", "", 1);
  EXPECT_FALSE(WantWindows(eDisplayChoice::kAuto));
  setenv("DISPLAY", ":7", 1);
  EXPECT_TRUE(WantWindows(eDisplayChoice::kAuto));
  EXPECT_FALSE(WantWindows(eDisplayChoice::kTerminal));
  unsetenv("DISPLAY");
}

// The real program with windows (offscreen): a second start without a
// folder brings the first forward and ends; ExitNow closes the window.
TEST_F(UiTest, SecondStartHandsOverToTheWindow) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string out = home_.Dir() + "first.txt";
  pid_t first = fork();
  if (first == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(LOOKWISE_BIN, LOOKWISE_BIN, "--gui", nullptr);
    _exit(127);
  }
  // The window listens once it is up (its bus endpoint "bus-<pid>-N.sock"
  // appears); a second start before then would open a window of its own.
  const std::string endpoint = "bus-" + std::to_string(first) + "-";
  bool listening = false;
  for (int i = 0; i < 600 && !listening; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(home_.Dir() + "runtime", ec))
      if (e.path().filename().string().rfind(endpoint, 0) == 0) listening = true;
  }
  ASSERT_TRUE(listening) << testdb::ReadFile(out);
  Outcome second = Run({"--gui"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);  // the first still runs
  Outcome exitNow = Run({"/ExitNow"});
  EXPECT_EQ(exitNow.exitCode, 0);
  EXPECT_EQ(WaitExit(first, 30), 0) << testdb::ReadFile(out);
}

}  // namespace
}  // namespace uitest
