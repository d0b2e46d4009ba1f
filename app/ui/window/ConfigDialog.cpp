// The configuration pages.
#include "ui/window/ConfigDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "db/AdoDb.h"
#include "index/PathDefaults.h"
#include "index/PathsCommand.h"
#include "index/WordsCommand.h"
#include "fulltext/UnicodeWordsSetting.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "ui/window/FileTypesPage.h"
#include "ui/window/SearchWindow.h"
#include "util/ProgramNames.h"

namespace {

// Both conversions go through UTF-8. Q passes the byte count explicitly, so the whole std::string
// is converted, not just the part before a NUL byte.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

// The four tabs are built here and the stored lists are loaded on the database thread. Until that
// load's reply has run, loaded_ stays false, and Apply then writes only the options and the file
// types, not the path lists.
CConfigDialog::CConfigDialog(CSearchWindow& window, WindowRoleContext& ctx, int page, QWidget* parent)
    : QDialog(parent),
      window_(window),
      ctx_(ctx),
      paths_(std::make_shared<CMap_Path>(false)),
      omits_(std::make_shared<CMap_Path>(true)) {
  setWindowTitle(QString("%1 %2 - Configuration").arg(kAppName, kAppVersion));
  auto* v = new QVBoxLayout(this);
  tabs_ = new QTabWidget;
  // The tabs must be added in the order of the Page enum (paths 0, omit 1, options 2, types 3),
  // because `page` selects the current tab by index.
  tabs_->addTab(PathsPage(), "Index &Paths");
  tabs_->addTab(OmitPage(), "O&mit Folders");
  tabs_->addTab(OptionsPage(), "&Options");
  types_ = new CFileTypesPage(window_.Worker(), ctx_.app.db, ctx_.app.log);
  tabs_->addTab(types_, "File &Types");
  tabs_->setCurrentIndex(page);
  v->addWidget(tabs_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
  // OK applies and then closes at once. The path-list save posted by Apply may still be running on
  // the database thread after the dialog has closed.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    Apply();
    accept();
  });
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { Apply(); });
  // Cancel closes without writing anything that was not applied before.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(buttons);
  resize(720, 520);

  // The stored lists come from the database thread; a new index shows its
  // defaults, already stored by start-up.
  std::shared_ptr<CMap_Path> paths = paths_;
  std::shared_ptr<CMap_Path> omits = omits_;
  MAdoDb* db = ctx_.app.db;
  // The job holds its own copies of the shared editors, so they outlive the dialog if needed.
  // `this` is used only as the Reply receiver, and Reply drops the answer once the dialog is gone.
  window_.Worker().Post([this, paths, omits, db] {
    paths->LoadAll(db);
    omits->LoadAll(db);
    const bool unicode = ReadUnicodeWords(*db);
    // This runs on the window thread, where widgets may be touched. It records the stored word
    // choice so that Apply can later tell whether the box was changed.
    CDbWorker::Reply(this, [this, unicode] {
      storedUnicodeWords_ = unicode;
      unicodeWords_->setChecked(unicode);
      loaded_ = true;
      Refill();
    });
  });
}

QWidget* CConfigDialog::PathsPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(new QLabel("Folders below these paths are indexed (Include) or left out with their files (Omit).\n"
                          "Paths shown in red do not exist."));
  auto* h = new QHBoxLayout;
  pathList_ = new QTreeWidget;
  // The three columns hold a ListRow's idxPath, include and exists texts, filled by Refill.
  pathList_->setColumnCount(3);
  pathList_->setHeaderLabels({"Path", "Include", "Exists"});
  pathList_->setRootIsDecorated(false);
  pathList_->header()->setStretchLastSection(false);
  pathList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  h->addWidget(pathList_, 1);
  auto* buttons = new QVBoxLayout;
  auto* add = new QPushButton("&Add...");
  auto* addOmit = new QPushButton("Add &Exclude...");
  auto* toggle = new QPushButton("&Include/Omit");
  auto* remove = new QPushButton("&Remove");
  auto* defaults = new QPushButton("&Defaults");
  for (QPushButton* b : {add, addOmit, toggle, remove, defaults}) buttons->addWidget(b);
  buttons->addStretch(1);
  h->addLayout(buttons);
  v->addLayout(h, 1);
  unicodeWords_ = new QCheckBox("Words of every &language (Unicode words)");
  unicodeWords_->setToolTip(
      "Letters of every script make words (\"système\", \"Schlüssel\", \"пакет\", \"パッケージ\"), found in any "
      "letter case and also without their accents; Chinese, Japanese and Thai are found by any part of two "
      "characters or more. The index grows somewhat.\nOff: ASCII words only, other characters separate words.\n"
      "A change clears the index's words until a reindex reads every file again.");
  v->addWidget(unicodeWords_);

  // Both Add buttons share `pick`: true adds an Include path, false an Omit path. A cancelled
  // folder dialog returns an empty string, and nothing is added.
  auto pick = [this](bool include) {
    QString dir = QFileDialog::getExistingDirectory(this, include ? "Include folder" : "Exclude folder", "/");
    if (!dir.isEmpty()) AddPath(dir, include);
  };
  connect(add, &QPushButton::clicked, this, [pick] { pick(true); });
  connect(addOmit, &QPushButton::clicked, this, [pick] { pick(false); });
  // The selected path is flipped between not including files (includeFiles 0) and including them.
  // Any non-zero value counts as including, so it becomes 0. Text that the editor does not know is
  // ignored.
  connect(toggle, &QPushButton::clicked, this, [this] {
    const QString path = SelectedPath();
    if (path.isEmpty()) return;
    const CMap_Path::Entry* e = paths_->FindText(S(path));
    if (e) SetIncludeFiles(path, e->includeFiles == 0);
  });
  connect(remove, &QPushButton::clicked, this, [this] { RemovePath(SelectedPath()); });
  connect(defaults, &QPushButton::clicked, this, [this] { Defaults(); });
  return page;
}

QWidget* CConfigDialog::OmitPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(new QLabel("A folder with one of these names is never indexed, wherever it lies."));
  auto* h = new QHBoxLayout;
  omitList_ = new QListWidget;
  omitList_->setSortingEnabled(true);
  h->addWidget(omitList_, 1);
  auto* buttons = new QVBoxLayout;
  auto* add = new QPushButton("&Add...");
  auto* remove = new QPushButton("&Remove");
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  h->addLayout(buttons);
  v->addLayout(h, 1);
  connect(add, &QPushButton::clicked, this, [this] {
    bool ok = false;
    // ok is false when the dialog is cancelled. An accepted name that is blank, or that contains
    // "/", is still refused by AddOmit.
    const QString name = QInputDialog::getText(this, "Omit Folder", "Folder name (not a path):", QLineEdit::Normal,
                                               QString(), &ok);
    if (ok) AddOmit(name);
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (QListWidgetItem* i = omitList_->currentItem()) RemoveOmit(i->text());
  });
  return page;
}

QWidget* CConfigDialog::OptionsPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  const WindowOptionValues& o = ctx_.options;
  maxRows_ = new QSpinBox;
  // A stored row limit outside 500..40000 is clamped by the spin box. For example, 100 shows as
  // 500. Apply then sees 500 as a change and saves it.
  maxRows_->setRange(500, 40000);
  maxRows_->setSingleStep(500);
  maxRows_->setValue(o.optMaxRows);
  form->addRow("Maximum Rows to Display:", maxRows_);
  // `box` adds one check box as a whole form row, checked from the stored option. It returns the
  // box so that Apply can read it back.
  auto box = [form](const char* text, bool on) {
    auto* c = new QCheckBox(text);
    c->setChecked(on);
    form->addRow(c);
    return c;
  };
  srchCache_ = box("Text &Cache", o.srchCache);
  optSimp_ = box("Simple &Layout", o.optSimp);
  beep_ = box("Search &Sound", o.srchBeepOnRes);
  diag_ = box("&Enable Diagnostics", o.showSearchDiag);
  autoWidth_ = box("Fit result column &widths after each search", o.resAutoWidth);
  details_ = box("Results in the full &details layout", o.resDetails);
  autoIndex_ = box("&Auto-index: keep the index current in the background (starts at logon)", o.autoIndex);
  return page;
}

QString CConfigDialog::SelectedPath() const {
  QTreeWidgetItem* i = pathList_->currentItem();
  return i ? i->text(0) : QString();
}

void CConfigDialog::Refill() {
  // The selection is kept as a row index: the current row if there is one, otherwise the index
  // remembered from the last refill. After a rebuild it is restored if that index still exists.
  // Removing selected row 2 therefore selects the row that moved up into place 2.
  selected_ = pathList_->currentIndex().isValid() ? pathList_->currentIndex().row() : selected_;
  pathList_->clear();
  for (const CMap_Path::ListRow& r : paths_->FillList(selected_)) {
    auto* item = new QTreeWidgetItem({Q(r.idxPath), Q(r.include), Q(r.exists)});
    // Rows that FillList marks as highlighted are drawn red in all three columns.
    if (r.highlight)
      for (int c = 0; c < 3; ++c) item->setForeground(c, QColor(Qt::red));
    pathList_->addTopLevelItem(item);
  }
  if (selected_ >= 0 && selected_ < pathList_->topLevelItemCount())
    pathList_->setCurrentItem(pathList_->topLevelItem(selected_));
  omitList_->clear();
  // The omit list keeps no selection across refills. It is passed a local -1 and is cleared first.
  int omitSelected = -1;
  for (const CMap_Path::ListRow& r : omits_->FillList(omitSelected)) omitList_->addItem(Q(r.idxPath));
}

bool CConfigDialog::AddPath(const QString& folder, bool include) {
  // Blank text is refused before it reaches the editor. Otherwise the trimmed text goes through
  // NormaliseIndexPath, and the list is redrawn whether or not Add accepted it.
  if (folder.trimmed().isEmpty()) return false;
  const bool added = paths_->Add(NormaliseIndexPath(S(folder.trimmed())), include ? 1 : 0);
  Refill();
  return added;
}

bool CConfigDialog::RemovePath(const QString& folder) {
  if (folder.isEmpty()) return false;
  const bool removed = paths_->Remove(S(folder));
  Refill();
  return removed;
}

bool CConfigDialog::SetIncludeFiles(const QString& folder, bool include) {
  // The path text is looked up to get its idxPathID. An unknown path returns false without
  // redrawing.
  const CMap_Path::Entry* e = paths_->FindText(S(folder));
  if (!e) return false;
  const bool done = paths_->SetIncludeFiles(e->idxPathID, include ? 1 : 0);
  Refill();
  return done;
}

bool CConfigDialog::AddOmit(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) return false;
  // A name containing "/" is a path, not a folder name, so it is refused with a warning.
  if (n.contains('/')) {
    QMessageBox::warning(this, kAppName, "An omit folder is a folder name without \"/\": " + n);
    return false;
  }
  const bool added = omits_->Add(S(n));
  Refill();
  return added;
}

bool CConfigDialog::RemoveOmit(const QString& name) {
  const bool removed = omits_->Remove(S(name));
  Refill();
  return removed;
}

void CConfigDialog::Defaults() {
  BuildDefaultPaths(*paths_, *omits_, ctx_.app.DbPath());
  Refill();
}

void CConfigDialog::Apply() {
  // The file types are saved first. Their job is posted before the word-splitting and path-list
  // jobs, and the single database thread runs jobs in posting order.
  types_->Apply();
  // The options first: they live in the settings store, not the index.
  WindowOptionValues o = ctx_.options;
  o.optMaxRows = maxRows_->value();
  o.srchCache = srchCache_->isChecked();
  o.optSimp = optSimp_->isChecked();
  o.srchBeepOnRes = beep_->isChecked();
  o.showSearchDiag = diag_->isChecked();
  o.resAutoWidth = autoWidth_->isChecked();
  o.resDetails = details_->isChecked();
  const bool autoIndex = autoIndex_->isChecked();
  // setAutoIndex is called only when the box differs from the stored option. If it fails, a
  // warning is shown, but options.autoIndex still takes the box's value below.
  if (autoIndex != ctx_.options.autoIndex && ctx_.setAutoIndex) {
    if (util::Status set = ctx_.setAutoIndex(autoIndex); !set.ok())
      QMessageBox::warning(this, kAppName, "Auto-indexing could not be switched: " + Q(set.message()));
  }
  o.autoIndex = autoIndex;
  // `changed` covers the seven options that saveOptions writes, but not autoIndex. Ticking only
  // Auto-index therefore calls setAutoIndex and skips saveOptions.
  const bool changed = o.optMaxRows != ctx_.options.optMaxRows || o.srchCache != ctx_.options.srchCache ||
                       o.optSimp != ctx_.options.optSimp || o.srchBeepOnRes != ctx_.options.srchBeepOnRes ||
                       o.showSearchDiag != ctx_.options.showSearchDiag ||
                       o.resAutoWidth != ctx_.options.resAutoWidth || o.resDetails != ctx_.options.resDetails;
  ctx_.options = o;
  if (changed && ctx_.saveOptions) {
    if (util::Status saved = ctx_.saveOptions(o); !saved.ok())
      QMessageBox::warning(this, kAppName, "The options were not saved: " + Q(saved.message()));
    optionsChanged_ = true;
  }

  // Until the stored lists have arrived, neither the word choice nor the path lists are written.
  if (!loaded_) return;
  if (unicodeWords_->isChecked() != storedUnicodeWords_) ApplyWordSplitting();
  // Saved() turns false here and true again only in the reply below, so a caller polling it waits
  // for this save's outcome.
  saved_ = false;
  std::shared_ptr<CMap_Path> paths = paths_;
  std::shared_ptr<CMap_Path> omits = omits_;
  MAdoDb* db = ctx_.app.db;
  window_.Worker().Post([this, paths, omits, db] {
    // The bool says whether anything was written. Only then is the paths-change message broadcast,
    // with 0 as its first parameter; the file types page sends 1.
    util::StatusOr<bool> wrote = SavePathLists(*db, *paths, *omits, nullptr);
    const bool ok = wrote.ok();
    const std::string errors = wrote.status().message();
    // The monitor reloads its index paths.
    if (ok && *wrote) platform::BroadcastMessage(kMsgPathsChange, 0, 0);
    // The editors start again from what is stored.
    CMap_Path reloadedPaths(false), reloadedOmits(true);
    // The fresh editors are built on the database thread. They are moved into the shared ones only
    // in the reply, on the window thread. If the save fails, the user's edits stay for another
    // try.
    if (ok) {
      reloadedPaths.LoadAll(db);
      reloadedOmits.LoadAll(db);
    }
    // `mutable` lets the captured editors be moved out of the lambda. An error with empty text
    // shows no warning.
    CDbWorker::Reply(this, [this, ok, errors, rp = std::move(reloadedPaths), ro = std::move(reloadedOmits)]() mutable {
      if (ok) {
        *paths_ = std::move(rp);
        *omits_ = std::move(ro);
        Refill();
      } else if (!errors.empty()) {
        QMessageBox::warning(this, kAppName, "Nothing was saved:\n" + Q(errors));
      }
      // saveOk_ is set whether or not the save worked, so callers can read it once Saved() is
      // true.
      saveOk_ = ok;
      saved_ = true;
    });
  });
}

// If the change fails, the box returns to the stored choice and a warning is shown. If it
// succeeds, the stored choice follows the box, and a non-empty notice leads to OfferReindex.
void CConfigDialog::ApplyWordSplitting() {
  const bool unicode = unicodeWords_->isChecked();
  MAdoDb* db = ctx_.app.db;
  CSearchWindow* window = &window_;
  window_.Worker().Post([this, window, db, unicode] {
    const util::StatusOr<WordSplittingChange> result = ChangeWordSplitting(*db, unicode);
    // The window's own searches split their words the new way.
    if (result.ok() && result->changed) window->Screen().ClearCaches();
    // The outcome is copied into plain values, because the reply runs later on the other thread.
    // `result` is read for its notice only when it is ok.
    const bool ok = result.ok();
    const std::string error = result.status().message();
    const std::string notice = ok ? result->notice : std::string();
    CDbWorker::Reply(this, [this, unicode, ok, error, notice] {
      if (!ok) {
        unicodeWords_->setChecked(storedUnicodeWords_);
        platform::ShowMessageBox(kAppName, "", "The word splitting was not changed: " + error,
                                 platform::MB_ICONWARNING);
        return;
      }
      storedUnicodeWords_ = unicode;
      if (!notice.empty()) OfferReindex(notice);
    });
  });
}

void CConfigDialog::OfferReindex(const std::string& notice) {
  // The question's heading uses storedUnicodeWords_, which the reply has already set to the new
  // choice.
  const int answer = platform::ShowMessageBox(
      kAppName, WordsSettingText(storedUnicodeWords_), notice + "\n\nReindex every index path now?",
      platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_LONGWORK);
  // Any answer other than Yes leaves the index with its words cleared until a reindex is run some
  // other way.
  if (answer != platform::IDYES) return;
  // The reindex runs as a process of its own (or is handed to the monitor)
  // with its progress in a window.
  const std::string exe = S(QCoreApplication::applicationFilePath());
  // A new instance of this same executable is started with "/Reindex" and "--gui".
  // TakeDisplayChoice turns "--gui" into windows, so its progress shows in a window.
  if (!platform::StartProcess(exe, {"/Reindex", "--gui"}))
    QMessageBox::warning(this, kAppName, "Cannot start the reindex.");
}
