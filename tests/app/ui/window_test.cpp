// The desktop windows on Qt's offscreen platform, in this process, on the
// index the real program built: typing into the search box lists the files,
// the filters narrow the list, the viewer marks the words of the search,
// the paths page writes the rules, a library message box reaches a window,
// a reindex brings the list up to date; and, as processes, a second start
// hands over to the first window and "ExitNow" closes it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "UiFixture.h"
#include "db/AdoDb.h"
#include "db/SysSettings.h"
#include "index/WordsCommand.h"
#include "readers/FullTextTypes.h"
#include "platform/Messages.h"
#include "util/ProgramNames.h"
#include "log/LogMgr.h"
#include "paths/PathMgr.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "progress/DlgProgress.h"
#include "services/AppSettings.h"
#include "ui/window/ConfigDialog.h"
#include "ui/window/FileTypesPage.h"
#include "ui/window/FileViewer.h"
#include "ui/window/IndexedWords.h"
#include "ui/window/MonitorWindow.h"
#include "ui/window/ProgressWindow.h"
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
    ctx_.app.db = &db_;
    ctx_.app.log = log_.get();
    settings_.dbPath = home_.Lookwise();
    ctx_.app.settings = &settings_;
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
  CAppSettings settings_;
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

// The file-types page writes which extensions are read, by which reader,
// with which limit and in which groups, refuses what is no extension, tells
// the monitor to reload its extensions, and the next reindex follows it: a
// new type's words are found, a type no longer read loses its words.
TEST_F(WindowTest, FileTypesPageWritesTheChoice) {
  Write(tree_ + "notes.zzq", "platypus");
  CSearchWindow& w = Window();
  CConfigDialog dlg(w, ctx_, CConfigDialog::kTypesPage);
  CFileTypesPage& page = *dlg.TypesPage();
  ASSERT_TRUE(WaitUntil([&] { return page.Loaded(); }));
  ASSERT_NE(page.Row(".md"), nullptr);
  EXPECT_TRUE(page.Row(".md")->fullText);
  EXPECT_EQ(page.Row(".zzq"), nullptr);
  ASSERT_FALSE(page.Table().groups.empty());
  const int group = page.Table().groups.front().first;
  {
    platform::MessageBoxRecorder boxes;
    EXPECT_FALSE(page.AddExtension("bad/ext"));
    EXPECT_FALSE(page.AddExtension(".MD"));  // listed already
    EXPECT_EQ(boxes.Boxes().size(), 2u);
  }
  EXPECT_TRUE(page.AddExtension("ZZQ"));
  ASSERT_NE(page.Row(".zzq"), nullptr);
  EXPECT_TRUE(page.Row(".zzq")->fullText);
  EXPECT_EQ(page.Row(".zzq")->ftsAppId, FTI_ASCII);
  EXPECT_TRUE(page.SetMaxSizeKb(".zzq", 64));
  EXPECT_TRUE(page.SetInGroup(".zzq", group, true));
  EXPECT_TRUE(page.SetFullText(".md", false));
  EXPECT_TRUE(page.SetReader(".csv", FTI_BINDOC));
  EXPECT_FALSE(page.SetReader(".csv", 12345));  // no reader kind

  platform::MessageLoop listener(/*listenOnBus=*/true);
  const uint32_t pathsChange = platform::RegisterWindowMessage(kMsgPathsChange);
  page.Apply();
  ASSERT_TRUE(WaitUntil([&] { return page.Saved(); }));
  EXPECT_TRUE(page.SaveOk());
  w.Worker().Drain();
  auto one = [&](const std::string& sql) {
    int v = -1;
    EXPECT_TRUE(db_.QueryOneInt(sql, v)) << sql;
    return v;
  };
  EXPECT_EQ(one("SELECT FtsAppID FROM Extension WHERE ExtText='.zzq'"), FTI_ASCII);
  EXPECT_EQ(one("SELECT FtsMaxSizeKb FROM Extension WHERE ExtText='.zzq'"), 64);
  EXPECT_EQ(one("SELECT FtsAppID FROM Extension WHERE ExtText='.csv'"), FTI_BINDOC);
  const std::string inFtsExt = "SELECT COUNT(*) FROM FtsExt F, Extension E WHERE F.ExtID=E.ExtID AND E.ExtText=";
  EXPECT_EQ(one(inFtsExt + "'.zzq'"), 1);
  EXPECT_EQ(one(inFtsExt + "'.md'"), 0);
  EXPECT_EQ(one("SELECT COUNT(*) FROM DomainExt D, Extension E WHERE D.ExtID=E.ExtID AND E.ExtText='.zzq' AND "
                "D.DgID=" + std::to_string(group)),
            1);
  platform::Message msg;
  bool told = false;
  while (!told && listener.GetMessage(&msg, std::chrono::seconds(5)))
    told = msg.id == pathsChange && msg.wParam == 1;
  EXPECT_TRUE(told);
  EXPECT_FALSE(page.Row(".zzq") == nullptr || page.Row(".zzq")->extId == 0);  // the page shows what is stored

  Outcome reindex = Run({"/Reindex", tree_});
  ASSERT_EQ(reindex.exitCode, 0) << reindex.err;
  w.Worker().Post([&w] { w.Screen().ClearCaches(); });
  Type("platypus");
  EXPECT_EQ(Listed(), (std::set<std::string>{"notes.zzq"}));
  Type("wombat");
  EXPECT_EQ(Listed(), std::set<std::string>{});
}

// The paths page, which a new index opens with, chooses how the index
// splits words: a change clears the words, tells the monitor, says that a
// reindex reads the files again and offers it; the window's own searches
// then split their words the new way. Going back works the same.
TEST_F(WindowTest, PathsPageChangesTheWordSplitting) {
  Write(tree_ + "fr/note.txt", "Le Système de fichiers; пакет");
  ASSERT_EQ(Run({"/Reindex", tree_}).exitCode, 0);
  CSearchWindow& w = Window();
  Type("systeme");
  EXPECT_EQ(Listed(), std::set<std::string>{});

  auto page = std::make_unique<CConfigDialog>(w, ctx_, CConfigDialog::kPathsPage);
  ASSERT_TRUE(WaitUntil([&] { return page->Loaded(); }));
  EXPECT_TRUE(page->Tabs()->widget(CConfigDialog::kPathsPage)->isAncestorOf(page->UnicodeWordsBox()));
  EXPECT_FALSE(page->UnicodeWordsBox()->isChecked());
  auto one = [&](const std::string& sql) {
    int v = -1;
    EXPECT_TRUE(db_.QueryOneInt(sql, v)) << sql;
    return v;
  };
  const std::string setting = "SELECT COALESCE(MAX(Value),'0') FROM SysSetting WHERE SettingID=15";

  platform::MessageLoop listener(/*listenOnBus=*/true);
  const uint32_t pathsChange = platform::RegisterWindowMessage(kMsgPathsChange);
  {
    platform::MessageBoxRecorder boxes({platform::IDNO});
    page->UnicodeWordsBox()->setChecked(true);
    page->Apply();
    ASSERT_TRUE(WaitUntil([&] { return page->Saved() && page->StoredUnicodeWords() && !boxes.Boxes().empty(); }));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const platform::MessageBoxRecord& box = boxes.Boxes()[0];
    EXPECT_EQ(box.heading, WordsSettingText(true));
    EXPECT_NE(box.text.find("The words of the index were cleared. Run \"" + std::string(kExeName) + " /Reindex\""),
              std::string::npos)
        << box.text;
    EXPECT_EQ(box.text.find("restarted"), std::string::npos) << box.text;
    EXPECT_EQ(box.flags & 0xF, platform::MB_YESNO);
  }
  w.Worker().Drain();
  EXPECT_EQ(one(setting), 1);
  EXPECT_EQ(one("SELECT COUNT(*) FROM FtsWord"), 0);
  platform::Message msg;
  bool told = false;
  while (!told && listener.GetMessage(&msg, std::chrono::seconds(5)))
    told = msg.id == pathsChange && msg.wParam == 0;
  EXPECT_TRUE(told);

  // Answered No, the reindex is the user's: run here as a process.
  ASSERT_EQ(Run({"/Reindex", tree_}).exitCode, 0);
  // Typed keys are ASCII only: the other words are put in the box.
  auto search = [&](const char* text) {
    w.SearchBox()->lineEdit()->setText(QString::fromUtf8(text));
    w.SearchNow();
    ASSERT_TRUE(WaitUntil([&] { return !w.Searching() && w.ShownText() == text; })) << text;
  };
  for (const char* text : {"SYSTÈME", "systeme", "пакет"}) {
    search(text);
    EXPECT_EQ(Listed(), std::set<std::string>{"fr/note.txt"}) << text;
  }

  // A page opened later shows what is stored; back to ASCII words.
  page = std::make_unique<CConfigDialog>(w, ctx_, CConfigDialog::kPathsPage);
  ASSERT_TRUE(WaitUntil([&] { return page->Loaded(); }));
  EXPECT_TRUE(page->UnicodeWordsBox()->isChecked());
  {
    platform::MessageBoxRecorder boxes({platform::IDNO});
    page->UnicodeWordsBox()->setChecked(false);
    page->Apply();
    ASSERT_TRUE(WaitUntil([&] { return page->Saved() && !page->StoredUnicodeWords() && !boxes.Boxes().empty(); }));
    EXPECT_EQ(boxes.Boxes()[0].heading, WordsSettingText(false));
  }
  w.Worker().Drain();
  EXPECT_EQ(one(setting), 0);
  ASSERT_EQ(Run({"/Reindex", tree_}).exitCode, 0);
  Type("systeme");
  EXPECT_EQ(Listed(), std::set<std::string>{});
  Type("syst");
  EXPECT_EQ(Listed(), std::set<std::string>{"fr/note.txt"});

  // Applying without a change of the box changes nothing and asks nothing.
  {
    platform::MessageBoxRecorder boxes;
    page->Apply();
    ASSERT_TRUE(WaitUntil([&] { return page->Saved(); }));
    w.Worker().Drain();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  EXPECT_GT(one("SELECT COUNT(*) FROM FtsWord"), 0);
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

// The visible progress dialogs of the application.
std::vector<CProgressDialog*> ProgressDialogs() {
  std::vector<CProgressDialog*> out;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<CProgressDialog*>(top); d && d->isVisible()) out.push_back(d);
  return out;
}

// A worker's progress window, with the reporter installed, is a dialog on
// the window thread: the texts as the worker gave them, the bar, the time
// estimate after the second line; its Cancel reaches the worker, which
// goes on running meanwhile, and the dialog goes when the work ends.
TEST(ProgressWindow, ShowsTheWorkersTextsAndCancelReachesIt) {
  App();
  CWindowReporter reporter;
  const std::string path = "/home/me/Documents/Reports/2026/the quarterly budget report of the garden project.txt";
  std::atomic<bool> canceled{false}, release{false};
  std::atomic<int> steps{0};
  std::thread worker([&] {
    CDlgProgress prog;
    ASSERT_TRUE(prog.Init5(50, true, 8, false, true, false, false));
    prog.DisplayNoLatency(pmTitle, "Lookwise 5.6 - Reindex");
    prog.DisplayNoLatency(pmMainLine, path);
    prog.DisplayNoLatency(pmSecondLine, "Files: 12");
    for (int p = 1; !canceled; ++p) {
      ++steps;
      if (!prog.PercentComplete(std::min(p, 40), 100)) canceled = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    prog.Stop(esFailed, "Canceled by User", false);
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  CProgressDialog* dialog = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    auto open = ProgressDialogs();
    dialog = open.empty() ? nullptr : open.front();
    return dialog && dialog->BarValue() >= 400 && dialog->SecondText().contains(" remaining)");
  }));
  EXPECT_EQ(dialog->windowTitle(), "Lookwise 5.6 - Reindex");
  EXPECT_EQ(dialog->MainText().toStdString(), path);
  EXPECT_TRUE(dialog->BarShown());
  EXPECT_TRUE(dialog->SecondText().startsWith("Files: 12 (")) << dialog->SecondText().toStdString();
  ASSERT_TRUE(dialog->CancelButton()->isVisible());
  const int before = steps;
  QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return canceled.load(); }));
  EXPECT_GT(steps.load(), before);  // the worker ran on while the window waited
  ASSERT_TRUE(WaitUntil([&] { return dialog->MainText() == "Failed: "; }));
  EXPECT_EQ(dialog->SecondText(), "Canceled by User (Please Wait, Canceling...)");
  release = true;
  worker.join();
  EXPECT_TRUE(WaitUntil([&] { return ProgressDialogs().empty(); }));
}

// The row of the activity list with `action` (and `file`, when given); -1
// when there is none.
int ActivityRow(CMonitorWindow& w, const QString& action, const QString& file = QString()) {
  QTreeWidget* list = w.Activity();
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->text(1).startsWith(action) && (file.isEmpty() || item->text(3) == file)) return i;
  }
  return -1;
}

// The monitor window over the real monitor on the indexed tree: its first
// reindex and a new file show in the activity list with the counters; the
// switch holds changes back until it is on again; the slider reaches the
// monitor and is kept; a row's indexed words come from the index; Exit asks
// first and then stops the monitor.
TEST_F(WindowTest, MonitorWindowShowsAnAppliedChange) {
  // The tree alone: the monitor's first reindex walks every index path.
  ASSERT_EQ(Run({"/Paths", "remove", "/"}).exitCode, 0);
  CWindowReporter reporter;
  CPathMgr paths;
  ASSERT_TRUE(paths.Reload(&db_));
  CDbSysSettings sys;
  ASSERT_TRUE(sys.Load(db_));
  CAppSettings settings;
  settings.dbPath = home_.Lookwise();
  std::atomic<int> savedPriority{-1};
  MonitorWindowContext ctx;
  ctx.app.db = &db_;
  ctx.app.log = log_.get();
  ctx.app.paths = &paths;
  ctx.app.dbSettings = &sys;
  ctx.app.settings = &settings;
  ctx.options.priority = mpMax;
  ctx.savePriority = [&](int p) { savedPriority = p; };

  CMonitorSession session(ctx);
  CMonitorWindow& w = session.Window();
  EXPECT_EQ(w.windowTitle(), "Lookwise VozuDidediv");
  ASSERT_TRUE(WaitUntil([&] { return ActivityRow(w, "Reindex.Stop") >= 0 && !w.ReindexRunning(); }));
  EXPECT_LT(ActivityRow(w, "Reindex.Start"), ActivityRow(w, "Reindex.Stop"));
  EXPECT_EQ(w.PathCountsText().toStdString().rfind("Index Paths: ", 0), 0u);

  Write(tree_ + "monitor news.txt", "wallaby wallaby kangaroo");
  ASSERT_TRUE(WaitUntil([&] { return ActivityRow(w, "FileAdd", "monitor news.txt") >= 0; }));
  const int row = ActivityRow(w, "FileAdd", "monitor news.txt");
  QTreeWidgetItem* item = w.Activity()->topLevelItem(row);
  EXPECT_EQ(item->text(2).toStdString(), tree_);
  EXPECT_TRUE(item->text(4).contains(" Seconds>") && item->text(4).contains("Add:1")) << item->text(4).toStdString();
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(item->text(0)).hasMatch());
  EXPECT_TRUE(WaitUntil([&] { return w.CounterText(0) != "Indexed  0" && w.CounterText(1) == "Queued   0"; }))
      << w.CounterText(0).toStdString();
  EXPECT_TRUE(w.CounterText(2).startsWith("Changes, Total      "));
  EXPECT_TRUE(w.CounterText(3).startsWith("Changes, Distinct  "));

  // The words of the row, read with the monitor's connection.
  IndexedWordList words;
  w.wordsShown = [&](const QString&, const IndexedWordList& list) { words = list; };
  w.ShowIndexedWords(row);
  ASSERT_TRUE(WaitUntil([&] { return !words.empty(); }));
  EXPECT_NE(std::find(words.begin(), words.end(), std::make_pair(std::string("wallaby"), 2)), words.end());

  // Switched off, a change waits in the queue; switched on, it is applied.
  w.SetEnabled(false);
  EXPECT_EQ(w.PrioritySlider()->toolTip(), "Indexer is disabled (Press to re-enable)");
  Write(tree_ + "held back.txt", "numbat");
  ASSERT_TRUE(WaitUntil([&] { return w.CounterText(1) != "Queued   0"; }));
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LT(ActivityRow(w, "FileAdd", "held back.txt"), 0);
  w.SetEnabled(true);
  EXPECT_TRUE(WaitUntil([&] { return ActivityRow(w, "FileAdd", "held back.txt") >= 0; }));

  w.SetPriority(mpMin);
  EXPECT_EQ(w.PrioritySlider()->toolTip(), "Indexer Priority: Min");
  EXPECT_TRUE(WaitUntil([&] { return savedPriority == mpMin; }));

  {
    platform::MessageBoxRecorder boxes({platform::IDNO, platform::IDYES});
    EXPECT_FALSE(w.ConfirmExit());
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(session.Stopped());
    EXPECT_TRUE(w.ConfirmExit());
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Lookwise VozuDidediv");
    EXPECT_EQ(boxes.Boxes()[0].text, "Please confirm stopping of Lookwise VozuDidediv\r\n\r\n");
  }
  EXPECT_TRUE(WaitUntil([&] { return session.Stopped(); }));
  EXPECT_EQ(session.ExitCode(), 0);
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

// A folder reindex started from the window ("--gui") runs beside its
// progress window and ends by itself with the reindex's exit code.
TEST_F(UiTest, ReindexWithWindowsEndsWithTheWork) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Write(tree_ + "later/dingo.txt", "dingo");
  Outcome reindex = Run({"/Reindex", tree_, "--gui"});
  EXPECT_EQ(reindex.exitCode, 0) << reindex.err;
  Outcome search = Run({"/Search", "--text", "dingo", "--format", "tsv"});
  EXPECT_NE(search.out.find("dingo.txt"), std::string::npos) << search.out << search.err;
}

// The monitor as the real program with its window (offscreen): it applies
// a change, and EXIT-NOW ends the monitor, the window and the process.
TEST_F(UiTest, MonitorWithWindowAppliesAChangeAndEndsOnExitNow) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_EQ(Run({"/Paths", "remove", "/"}).exitCode, 0);
  const std::string out = home_.Dir() + "monitor.txt";
  pid_t monitor = fork();
  if (monitor == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(LOOKWISE_BIN, LOOKWISE_BIN, "/AutoIndex", "--gui", "--priority", "max", nullptr);
    _exit(127);
  }
  // The file is written once the monitor watches, so only the monitor can
  // bring it into the index.
  auto log = [&] {
    std::string all;
    for (int n = 1; fs::exists(home_.Lookwise() + "Logs/" + std::to_string(n) + "_Log.txt"); ++n)
      all += testdb::ReadFile(home_.Lookwise() + "Logs/" + std::to_string(n) + "_Log.txt");
    return all;
  };
  bool watching = false;
  for (int i = 0; i < 600 && !watching; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    watching = log().find("AutoIndex Started") != std::string::npos;
  }
  ASSERT_TRUE(watching) << testdb::ReadFile(out);
  Write(tree_ + "monitor dingo.txt", "dingo");
  bool found = false;
  for (int i = 0; i < 120 && !found; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    found = Run({"/Search", "--text", "dingo", "--format", "tsv"}).out.find("monitor dingo.txt") != std::string::npos;
  }
  EXPECT_TRUE(found) << testdb::ReadFile(out);
  EXPECT_NE(log().find("FileAdd"), std::string::npos);
  EXPECT_EQ(waitpid(monitor, nullptr, WNOHANG), 0);  // still watching
  EXPECT_EQ(Run({"/ExitNow"}).exitCode, 0);
  EXPECT_EQ(WaitExit(monitor, 30), 0) << testdb::ReadFile(out);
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
