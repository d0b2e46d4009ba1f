// The search window.
#include "ui/window/SearchWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

#include "db/AdoDb.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Processes.h"
#include "search/SearchStatus.h"
#include "services/AppSettings.h"
#include "ui/SearchScreenOptions.h"
#include "ui/window/ConfigDialog.h"
#include "ui/window/FileViewer.h"
#include "ui/window/IndexedWords.h"
#include "ui/window/ResultModel.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

// Converts with the explicit byte length, so the whole string is taken as UTF-8 without scanning
// for a terminator.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// Caps both the search box's entries and the History0 to History24 values that RestoreLayout reads
// and SaveLayout writes.
constexpr int kHistoryMax = 25;

// The extension an entry of the extension box stands for: "" for the
// "--All Items--" entry and for names without one.
std::string ExtOfEntry(const QString& entry) {
  // Example: an entry " .pdf 12 " trims to ".pdf 12" and gives ".pdf"; an entry "readme 3" gives
  // "" because its first word has no leading dot. FillExtBox simplifies entries, so a single blank
  // splits them.
  const QString t = entry.trimmed();
  if (t.startsWith(kAllItemsEntry)) return {};
  const QString first = t.section(' ', 0, 0);
  return first.startsWith('.') ? S(first) : std::string();
}

}  // namespace

// The order matters: BuildUi makes the widgets that RestoreLayout sizes and fills. RestoreLayout
// empties the search text, so the command line's text must be set after it.
CSearchWindow::CSearchWindow(WindowRoleContext& ctx, QWidget* parent)
    : QMainWindow(parent),
      ctx_(ctx),
      screen_(std::make_unique<CSearchScreen>(*ctx.app.db, *ctx.app.log, ctx.search.settings)),
      worker_(std::make_unique<CDbWorker>()),
      messages_(std::make_unique<platform::MessageLoop>(true)) {
  setWindowTitle(QString("%1 %2").arg(kAppName, kAppVersion));
  setWindowIcon(QIcon::fromTheme("lookwise", QIcon::fromTheme("system-search")));
  BuildUi();
  BuildMenus();
  RestoreLayout();
  LoadGroups();

  // The choices of the command line.
  const SearchOptions& o = ctx_.search.options;
  // A file given on the command line takes the place of the folder.
  folderEdit_->setText(Q(o.file.empty() ? o.folder : o.file));
  if (o.hasName) nameEdit_->setText(Q(o.name));
  // Only a positive count replaces the settings value the spin box got in BuildUi.
  if (o.maxRows > 0) maxRows_->setValue(o.maxRows);
  if (o.hasText) searchBox_->setEditText(Q(o.text));

  messageTimer_ = new QTimer(this);
  connect(messageTimer_, &QTimer::timeout, this, &CSearchWindow::PollMessages);
  // Platform messages (exit, show, clear cache) are read every 100 ms by PollMessages.
  messageTimer_->start(100);
  searchBox_->setFocus();
  // The zero-delay shot runs the first search from the event loop once the constructor has
  // returned, and only when the command line gave text, a folder or a file.
  if (o.hasText || !o.folder.empty() || !o.file.empty()) QTimer::singleShot(0, this, [this] { SearchNow(); });
}

CSearchWindow::~CSearchWindow() {
  // The jobs still queued use the screen: they end before it goes.
  worker_.reset();
}

void CSearchWindow::BuildUi() {
  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);

  auto* top = new QHBoxLayout;
  searchBox_ = new QComboBox;
  searchBox_->setEditable(true);
  // Entries enter the history only through DoAddHistory, which keeps each text once and moves it
  // to the top.
  searchBox_->setInsertPolicy(QComboBox::NoInsert);
  searchBox_->setMaxCount(kHistoryMax);
  searchBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  searchBox_->lineEdit()->setPlaceholderText("Words, \"a phrase\", budg*, word^3, :pdf");
  searchBox_->lineEdit()->setClearButtonEnabled(true);
  // Lets eventFilter see Escape and the Down keys before the line edit handles them.
  searchBox_->lineEdit()->installEventFilter(this);
  searchBox_->setToolTip("Search text: every word is required. Enter searches; Escape clears.");
  auto* go = new QPushButton("&Search");
  top->addWidget(new QLabel("Search &for:"));
  // Item 0 is the label just added; the buddy lets Alt+F move the focus into the search box.
  qobject_cast<QLabel*>(top->itemAt(0)->widget())->setBuddy(searchBox_);
  top->addWidget(searchBox_, 1);
  top->addWidget(go);
  v->addLayout(top);

  auto* filters = new QHBoxLayout;
  nameEdit_ = new QLineEdit;
  nameEdit_->setPlaceholderText("*.pdf, report?.txt");
  nameEdit_->setClearButtonEnabled(true);
  folderEdit_ = new QLineEdit;
  folderEdit_->setPlaceholderText("every folder");
  folderEdit_->setClearButtonEnabled(true);
  auto* pick = new QToolButton;
  pick->setText("...");
  pick->setToolTip("Choose a folder");
  groupBox_ = new QComboBox;
  extBox_ = new QComboBox;
  extBox_->setMinimumContentsLength(22);
  extBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  extBox_->setToolTip("Rows per extension of the last search: choose one to keep only its rows");
  maxRows_ = new QSpinBox;
  maxRows_->setRange(1, kMaxSearchRows);
  maxRows_->setValue(ctx_.search.settings.maxRows);
  maxRows_->setToolTip("Maximum rows to display");
  // Each label's mnemonic (the letter after &) focuses its field through the buddy.
  auto addField = [filters](const char* label, QWidget* w, int stretch) {
    auto* l = new QLabel(label);
    l->setBuddy(w);
    filters->addWidget(l);
    filters->addWidget(w, stretch);
  };
  addField("&Name:", nameEdit_, 2);
  addField("F&older:", folderEdit_, 3);
  filters->addWidget(pick);
  addField("&Type:", groupBox_, 1);
  addField("E&xt:", extBox_, 1);
  addField("&Rows:", maxRows_, 0);
  v->addLayout(filters);

  model_ = new CResultModel(this);
  table_ = new QTableView;
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setSortingEnabled(true);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  // Section -1 means no sort column at first, so rows keep the search's order until a header is
  // clicked; DoShown checks for this.
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  // Rows of one height: the view need not measure 40,000 of them.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The fixed height is one text line plus 6 pixels.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->setWordWrap(false);
  table_->setShowGrid(false);
  table_->setAlternatingRowColors(true);
  // Right-clicks reach RowMenu instead of a default menu.
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setColumnWidth(CResultModel::kName, 260);
  table_->setColumnWidth(CResultModel::kRelevance, 80);
  table_->setColumnWidth(CResultModel::kLocation, 320);
  table_->setColumnWidth(CResultModel::kSize, 90);
  v->addWidget(table_, 1);

  description_ = new QLabel;
  description_->setWordWrap(true);
  description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  description_->setVisible(false);
  v->addWidget(description_);
  setCentralWidget(central);

  status_ = new QLabel;
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusBar()->addWidget(status_, 1);

  // The button and Enter record the text in the history before searching. Plain typing (below)
  // searches without adding to it.
  connect(go, &QPushButton::clicked, this, [this] {
    DoAddHistory(searchBox_->currentText());
    SearchNow();
  });
  connect(searchBox_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    DoAddHistory(searchBox_->currentText());
    SearchNow();
  });
  // Results follow the typing; a history entry chosen searches at once.
  connect(searchBox_->lineEdit(), &QLineEdit::textEdited, this, [this] { SearchNow(); });
  connect(searchBox_, &QComboBox::activated, this, [this] { SearchNow(); });
  connect(nameEdit_, &QLineEdit::returnPressed, this, [this] { SearchNow(); });
  // Typing a name pattern resets the type box to "All file types" but does not search; Enter in
  // the field does.
  connect(nameEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (!t.isEmpty() && groupBox_->currentIndex() > 0) groupBox_->setCurrentIndex(0);  // a pattern stands instead
  });
  connect(folderEdit_, &QLineEdit::returnPressed, this, [this] { SearchNow(); });
  connect(pick, &QToolButton::clicked, this, [this] {
    QString dir = QFileDialog::getExistingDirectory(this, "Search below folder", folderEdit_->text());
    if (dir.isEmpty()) return;
    // The chosen folder always ends in '/' before it goes into the folder field.
    if (!dir.endsWith('/')) dir += '/';
    folderEdit_->setText(dir);
    SearchNow();
  });
  // Index 0 is "All file types", which leaves the name pattern in place.
  connect(groupBox_, &QComboBox::activated, this, [this](int index) {
    if (index > 0) nameEdit_->clear();  // a group stands in for the name
    SearchNow();
  });
  connect(extBox_, &QComboBox::activated, this, [this](int index) {
    // Ignored while FillExtBox rebuilds the list.
    if (fillingExt_) return;
    // Only the extension differs from the last search, so SearchNow keeps it instead of resetting
    // it.
    extChosen_ = ExtOfEntry(extBox_->itemText(index));
    SearchNow();
  });
  connect(table_, &QTableView::activated, this, [this](const QModelIndex& index) { OpenRow(index.row()); });
  connect(table_, &QTableView::customContextMenuRequested, this, &CSearchWindow::RowMenu);
}

void CSearchWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  // Page 0 is the index paths page.
  file->addAction("&Index Paths...", this, [this] { OpenConfiguration(0); });
  file->addAction("&Options...", this, [this] { OpenConfiguration(CConfigDialog::kOptionsPage); });
  file->addAction("File &Types...", this, [this] { OpenConfiguration(CConfigDialog::kTypesPage); });
  file->addSeparator();
  // Closing runs closeEvent, which saves the layout and the chosen type.
  file->addAction("E&xit", QKeySequence::Quit, this, &QWidget::close);

  QMenu* row = menuBar()->addMenu("&Result");
  // These act on the table's current row. CurrentRow gives -1 when there is none, and each handler
  // returns early when the model gives no row.
  row->addAction("&Open", this, [this] { OpenRow(CurrentRow()); });
  row->addAction("Open Containing &Folder", this, [this] { OpenFolderOfRow(CurrentRow()); });
  row->addAction("&Copy Path", QKeySequence::Copy, this, [this] { CopyPath(CurrentRow()); });
  row->addAction("&View", QKeySequence(Qt::Key_F3), this, [this] { ViewRow(CurrentRow()); });
  row->addAction("&Reindex This Folder", this, [this] { ReindexFolderOfRow(CurrentRow()); });
  row->addAction("Indexed &Words of This File", this, [this] { WordsOfRow(CurrentRow()); });
  // The shortcuts work while any widget of this window has the focus.
  for (QAction* a : row->actions()) a->setShortcutContext(Qt::WindowShortcut);

  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&About", this, [this] {
    QMessageBox::about(this, "About Lookwise",
                       QString("%1 %2\nA desktop file search program.").arg(kAppName, kAppVersion));
  });
}

void CSearchWindow::LoadGroups() {
  // The item's data, -1, becomes domainId -1 in DoRequest.
  groupBox_->addItem("All file types", -1);
  // The group saved by closeEvent at the last close.
  const int chosen = ctx_.app.settings ? ctx_.app.settings->srchPgDomSel : -1;
  const std::string given = ctx_.search.options.domain;
  // The groups are read by a job on the worker, because the screen lives there. The combo box is
  // filled only in the reply.
  worker_->Post([this, chosen, given] {
    util::StatusOr<std::vector<DomainGroupInfo>> listed = screen_->ListDomainGroups();
    // If listing fails, the box keeps only "All file types".
    std::vector<DomainGroupInfo> groups = listed.ok() ? std::move(*listed) : std::vector<DomainGroupInfo>();
    CDbWorker::Reply(this, [this, groups, chosen, given] {
      for (const DomainGroupInfo& g : groups) {
        groupBox_->addItem(Q(g.name), g.id);
        // A group is chosen by the saved id, or by the command line's domain given as the id's
        // digits or as its name in any case. Each match moves the selection, so the last match in
        // the list wins.
        if (g.id == chosen || (!given.empty() && (given == std::to_string(g.id) ||
                                                  QString::compare(Q(given), Q(g.name), Qt::CaseInsensitive) == 0)))
          groupBox_->setCurrentIndex(groupBox_->count() - 1);
      }
    });
  });
}

QString CSearchWindow::StatusLine() const { return status_->text(); }

WindowSearch CSearchWindow::DoRequest() const {
  WindowSearch r;
  r.text = S(searchBox_->currentText());
  r.folder = S(folderEdit_->text().trimmed());
  r.name = S(nameEdit_->text().trimmed());
  // currentData is invalid while the box has no current item; the request then means all file
  // types.
  r.domainId = groupBox_->currentData().isValid() ? groupBox_->currentData().toInt() : -1;
  r.ext = extChosen_;
  r.maxRows = maxRows_->value();
  return r;
}

void CSearchWindow::SearchNow() {
  WindowSearch r = DoRequest();
  // A new text or other filters start again with every extension; the
  // extension box alone reloads the same search.
  if (r.text != lastShown_.text || r.folder != lastShown_.folder || r.name != lastShown_.name ||
      r.domainId != lastShown_.domainId || r.maxRows != lastShown_.maxRows) {
    extChosen_.clear();
    r.ext.clear();
  }
  // While a search runs, only the newest request waits. Typing "b", "bu", "bud" during one run
  // leaves only "bud" to run next.
  if (busy_) {
    pending_ = r;
    hasPending_ = true;
    return;
  }
  DoDispatch(r);
}

void CSearchWindow::DoDispatch(const WindowSearch& request) {
  busy_ = true;
  statusBar()->showMessage("Searching...");
  // Taken before posting, so the time also covers the wait in the worker's queue and the delivery
  // of the reply.
  auto started = std::chrono::steady_clock::now();
  worker_->Post([this, request, started] {
    CSearchScreen& screen = *screen_;
    // Every filter is set again in each job, so the screen reflects this request alone whatever
    // ran before. An empty domain means all types, and its error is ignored.
    screen.SetFolder(request.folder);
    screen.SetNamePattern(request.name);
    screen.SetDomain(request.domainId >= 0 ? std::to_string(request.domainId) : std::string()).IgnoreError();
    screen.SetExtFilter(request.ext);
    screen.SetMaxRows(request.maxRows);
    SearchRunResult run = screen.Run(request.text);
    // The rows go into the job's own vector and are moved into the reply, so the window holds rows
    // that later searches on the screen do not touch.
    std::vector<SearchOutputRow> rows = screen.Rows();
    CDbWorker::Reply(this, [this, request, run = std::move(run), rows = std::move(rows), started]() mutable {
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      DoShown(request, std::move(run), std::move(rows), ms);
    });
  });
}

void CSearchWindow::DoShown(const WindowSearch& request, SearchRunResult run, std::vector<SearchOutputRow> rows,
                           double ms) {
  // Read before the move below empties rows.
  const bool empty = rows.empty();
  model_->SetRows(std::move(rows));
  // The view keeps the column the user sorted by.
  const int sortColumn = table_->horizontalHeader()->sortIndicatorSection();
  // SetRows keeps the search's order, so fresh rows are re-sorted by the header's column and
  // direction.
  if (sortColumn >= 0 && sortColumn < CResultModel::kColumnCount)
    model_->sort(sortColumn, table_->horizontalHeader()->sortIndicatorOrder());
  // Selecting the first row lets Enter, F3 and the Result menu act at once.
  if (!empty) table_->selectRow(0);
  // The empty-list text is added only when the run completed with no rows; other runs show their
  // status line alone.
  status_->setText(empty && run.Completed() ? QString("%1   %2").arg(CSearchScreen::kEmptyListText, Q(run.statusLine))
                                            : Q(run.statusLine));
  statusBar()->clearMessage();
  const std::string description = DescriptionLines(run.description);
  description_->setText(Q(description).trimmed());
  // The description shows only in diagnostics mode and when it has text.
  description_->setVisible(screen_->Diagnostics() && !description.empty());
  // After a search limited to one extension, the box keeps its entries so another one can be
  // chosen; an unlimited search refills it with the run's entries.
  if (request.ext.empty()) FillExtBox(run.extEntries);
  // SearchNow compares against lastShown_, and a clear-cache message re-runs it.
  lastShown_ = request;
  shownText_ = request.text;
  lastMs_ = ms;
  ++searchesDone_;
  // busy_ is cleared before the waiting request is dispatched, because DoDispatch sets it again.
  busy_ = false;
  if (hasPending_) {
    hasPending_ = false;
    DoDispatch(pending_);
  }
}

void CSearchWindow::FillExtBox(const std::vector<std::string>& entries) {
  // clear() and addItem change the current item; the flag makes the extension handler ignore that.
  fillingExt_ = true;
  extBox_->clear();
  // simplified() collapses runs of blanks so ExtOfEntry can split on one blank.
  for (const std::string& e : entries) extBox_->addItem(Q(e).simplified());
  fillingExt_ = false;
}

void CSearchWindow::ClearSearch() {
  searchBox_->setEditText(QString());
  model_->Clear();
  extBox_->clear();
  extChosen_.clear();
  status_->clear();
  description_->clear();
  description_->setVisible(false);
  // With lastShown_ reset, the next search counts as new filters, so any chosen extension is
  // dropped.
  lastShown_ = WindowSearch();
  searchBox_->setFocus();
}

bool CSearchWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses in the search box's line edit are handled here; every other event goes to
  // QMainWindow.
  if (watched == searchBox_->lineEdit() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Escape:
        ClearSearch();
        // Returning true consumes Escape so the line edit does not act on it as well.
        return true;
      case Qt::Key_Down:
      case Qt::Key_PageDown:
        // The arrows go on in the list; Alt+Down still opens the history.
        if (key->modifiers() & Qt::AltModifier) break;
        // With no rows, Down falls through to the combo box's own handling.
        if (model_->RowCount() > 0) {
          table_->setFocus();
          // An existing current row is kept; the first row is selected only when there is none.
          if (!table_->currentIndex().isValid()) table_->selectRow(0);
          return true;
        }
        break;
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

int CSearchWindow::CurrentRow() const {
  const QModelIndex i = table_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void CSearchWindow::RowMenu(const QPoint& pos) {
  // A right-click below the last row opens no menu.
  const QModelIndex index = table_->indexAt(pos);
  if (!index.isValid()) return;
  // The clicked row is captured, so the menu acts on it even when another row is current.
  const int row = index.row();
  QMenu menu(this);
  menu.addAction("&Open", this, [this, row] { OpenRow(row); });
  menu.addAction("Open Containing &Folder", this, [this, row] { OpenFolderOfRow(row); });
  menu.addAction("&Copy Path", this, [this, row] { CopyPath(row); });
  menu.addAction("&View", this, [this, row] { ViewRow(row); });
  menu.addSeparator();
  menu.addAction("&Reindex This Folder", this, [this, row] { ReindexFolderOfRow(row); });
  menu.addAction("Indexed &Words of This File", this, [this, row] { WordsOfRow(row); });
  // exec blocks until the menu closes, so the menu can live on the stack.
  menu.exec(table_->viewport()->mapToGlobal(pos));
}

void CSearchWindow::OpenRow(int row) {
  const SearchOutputRow* r = model_->Row(row);
  if (!r) return;
  // The index can name files deleted since they were indexed, so existence is checked before
  // opening.
  if (!QFileInfo::exists(Q(r->FullPath()))) {
    QMessageBox::warning(this, kAppName, "No longer exists: " + Q(r->FullPath()));
    return;
  }
  // The file opens in the desktop's default program for its type.
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(r->FullPath())));
}

void CSearchWindow::OpenFolderOfRow(int row) {
  // The row's location is its folder, which opens in the desktop's file manager.
  if (const SearchOutputRow* r = model_->Row(row)) QDesktopServices::openUrl(QUrl::fromLocalFile(Q(r->location)));
}

void CSearchWindow::CopyPath(int row) {
  // Every selected row, one path a line; the current one when none is.
  QStringList paths;
  // Example: three selected rows give three lines. The row argument is used only when nothing is
  // selected.
  for (const QModelIndex& i : table_->selectionModel()->selectedRows())
    if (const SearchOutputRow* r = model_->Row(i.row())) paths << Q(r->FullPath());
  if (paths.isEmpty())
    if (const SearchOutputRow* r = model_->Row(row)) paths << Q(r->FullPath());
  if (!paths.isEmpty()) QGuiApplication::clipboard()->setText(paths.join('\n'));
}

void CSearchWindow::ReindexFolderOfRow(int row) {
  const SearchOutputRow* r = model_->Row(row);
  if (!r) return;
  // The reindex runs as a process of its own (or is handed to the monitor)
  // with its progress in a window; when it has changed the index, its
  // clear-cache message brings the results up to date here.
  const std::string exe = S(QCoreApplication::applicationFilePath());
  // Starts this same program with "/Reindex", the folder and "--gui", and does not wait for it.
  if (!platform::StartProcess(exe, {"/Reindex", r->location, "--gui"}))
    QMessageBox::warning(this, kAppName, "Cannot start the reindex of " + Q(r->location));
  else
    statusBar()->showMessage("Reindexing " + Q(r->location) + " ...", 5000);
}

void CSearchWindow::WordsOfRow(int row) {
  const SearchOutputRow* r = model_->Row(row);
  if (!r) return;
  // The id and path are copied now because a new search can replace the model's rows before the
  // job runs.
  const int fileId = r->fileId;
  const QString path = Q(r->FullPath());
  worker_->Post([this, fileId, path] {
    // The database is read on the worker; only the dialog is opened from the reply.
    IndexedWordList words = IndexedWordsOfFile(*ctx_.app.db, fileId);
    CDbWorker::Reply(this, [this, words = std::move(words), path] { ShowIndexedWordsDialog(this, path, words); });
  });
}

void CSearchWindow::ViewRow(int row) {
  const SearchOutputRow* r = model_->Row(row);
  if (!r) return;
  // The viewer gets the text of the search whose rows are shown, not what is typed now, so its
  // marks match the row. It is freed when closed.
  auto* viewer = new CFileViewer(*this, *r, shownText_, this);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->show();
}

void CSearchWindow::OpenConfiguration(int page) {
  CConfigDialog dlg(*this, ctx_, page, this);
  dlg.exec();
  // When the options changed, the spin box takes the newly configured maximum for the next search.
  if (dlg.OptionsChanged()) maxRows_->setValue(ctx_.options.optMaxRows);
}

void CSearchWindow::ComeForward() {
  // A minimized window is restored first; raising alone would leave it minimized.
  if (isMinimized()) showNormal();
  show();
  // Top-most for a moment, then not: that brings it in front of the rest.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  show();
  raise();
  activateWindow();
}

void CSearchWindow::PollMessages() {
  // Each name is registered once, on the first poll, and the ids are kept for later polls.
  static const uint32_t kExit = platform::RegisterWindowMessage(kMsgExitNow);
  static const uint32_t kShow = platform::RegisterWindowMessage(kMsgShowSearchDlg);
  static const uint32_t kClear = platform::RegisterWindowMessage(kMsgPathsClearCache);
  platform::Message msg;
  // The zero timeout takes every waiting message and returns at once, so the event loop is never
  // held.
  while (messages_->GetMessage(&msg, std::chrono::milliseconds(0))) {
    if (msg.id == kExit) {
      close();
    } else if (msg.id == kShow) {
      ComeForward();
    } else if (msg.id == kClear) {
      // The index changed: rows, folders and word ids are read again, and the
      // list shown is searched afresh.
      worker_->Post([this] { screen_->ClearCaches(); });
      // The cache clear is posted ahead of the search. A search is re-run only when one has
      // already been shown.
      if (searchesDone_ > 0) DoDispatch(lastShown_);
    }
  }
}

void CSearchWindow::DoAddHistory(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return;
  // Example: with history "a", "b", "c", adding "c" finds it at 2, removes it and inserts it
  // first, giving "c", "a", "b". A text already first changes nothing.
  const int at = searchBox_->findText(t);
  if (at == 0) return;
  if (at > 0) searchBox_->removeItem(at);
  searchBox_->insertItem(0, t);
  searchBox_->setCurrentIndex(0);
  // Puts the text back in the edit field after the index change.
  searchBox_->setEditText(t);
}

void CSearchWindow::RestoreLayout() {
  // The default size stays when nothing valid is stored. A stored size counts only from 300 by 200
  // up to below 20000 on each side.
  resize(1000, 640);
  if (!ctx_.store) return;
  uint32_t w = 0, h = 0;
  if (ctx_.store->GetDword(kWindowSettingsKey, "Width", &w) && ctx_.store->GetDword(kWindowSettingsKey, "Height", &h) &&
      w >= 300 && h >= 200 && w < 20000 && h < 20000)
    resize(static_cast<int>(w), static_cast<int>(h));
  // Stored column widths from 16 to 3999 pixels are applied; others leave the defaults.
  for (int c = 0; c < CResultModel::kColumnCount; ++c) {
    uint32_t width = 0;
    if (ctx_.store->GetDword(kWindowSettingsKey, "Column" + std::to_string(c), &width) && width >= 16 &&
        width < 4000)
      table_->setColumnWidth(c, static_cast<int>(width));
  }
  for (int i = 0; i < kHistoryMax; ++i) {
    std::string text;
    // Reading stops at the first missing History value; empty ones are skipped.
    if (!ctx_.store->GetString(kWindowSettingsKey, "History" + std::to_string(i), &text)) break;
    if (!text.empty()) searchBox_->addItem(Q(text));
  }
  // Adding items made the first one current and put it in the edit field, so the box starts empty.
  searchBox_->setCurrentIndex(-1);
  searchBox_->setEditText(QString());
}

void CSearchWindow::SaveLayout() {
  if (!ctx_.store) return;
  platform::RegistryStore& s = *ctx_.store;
  s.SetDword(kWindowSettingsKey, "Width", static_cast<uint32_t>(width())).IgnoreError();
  s.SetDword(kWindowSettingsKey, "Height", static_cast<uint32_t>(height())).IgnoreError();
  for (int c = 0; c < CResultModel::kColumnCount; ++c)
    s.SetDword(kWindowSettingsKey, "Column" + std::to_string(c), static_cast<uint32_t>(table_->columnWidth(c))).IgnoreError();
  for (int i = 0; i < kHistoryMax; ++i) {
    const std::string name = "History" + std::to_string(i);
    // Names past the last entry are deleted. With 3 entries, History0 to History2 are written and
    // History3 to History24 are removed, so no older entries come back.
    if (i < searchBox_->count())
      s.SetString(kWindowSettingsKey, name, S(searchBox_->itemText(i))).IgnoreError();
    else
      s.DeleteValue(kWindowSettingsKey, name).IgnoreError();
  }
}

void CSearchWindow::closeEvent(QCloseEvent* event) {
  SaveLayout();
  // The chosen group's id, or -1 for "All file types", is what LoadGroups selects next time.
  if (ctx_.app.settings) ctx_.app.settings->srchPgDomSel = groupBox_->currentData().toInt();
  // No further platform messages are handled after the close.
  messageTimer_->stop();
  event->accept();
}
