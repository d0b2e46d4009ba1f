// The file-types page.
#include "ui/window/FileTypesPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "database/ExtensionOps.h"
#include "db/AdoDb.h"
#include "db/AdoRec.h"
#include "readers/FullTextTypes.h"
#include "fulltext/FullTextTypesDb.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "ui/window/DbWorker.h"
#include "util/ProgramNames.h"

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// These are the column indexes of the table. kColumns is the column count given to QTableWidget.
enum Column { kExt, kFullText, kReader, kMaxSize, kGroups, kColumns };

// Longest extension the Extension table holds.
constexpr int kMaxExtLength = 20;
// The size limit of a new text type, in KB.
constexpr int kNewTypeSizeKb = 2048;

// Runs `sql` and hands every row to `take`.
template <typename F>
util::Status ForEachRow(MAdoDb& db, const std::string& sql, F take) {
  // The query is opened silently, and a failure becomes a DbError carrying the database's last
  // message. A query with no rows never calls `take` and still returns OK.
  MAdoRec rs;
  if (!db.OpenRec(sql, rs, Report::kSilent))
    return util::Status::DbError("cannot read the file types: " + db.LastStatus().message());
  while (!rs.IsEOF()) {
    take(rs);
    rs.GoNext();
  }
  rs.Close();
  return util::Status::OK();
}

// A lower-case extension with its leading period, or "" when `text` is
// none (blanks, folders, wildcards, too long).
std::string CleanExtension(const QString& text) {
  // Examples: " XYZ " becomes ".xyz". "tar.gz" becomes ".tar.gz" and is refused for its second
  // period. "." alone is refused as too short. The length limit counts the period, so at most 19
  // characters may follow it.
  QString e = text.trimmed().toLower();
  if (e.isEmpty()) return {};
  if (!e.startsWith('.')) e.prepend('.');
  if (e.size() < 2 || e.size() > kMaxExtLength || e.indexOf('.', 1) >= 0) return {};
  for (QChar c : e)
    if (c.isSpace() || c == '/' || c == '*' || c == '?' || c == '\'' || c == '"' || c == '\\') return {};
  return S(e);
}

}  // namespace

// The four reads run in order, each only if the one before succeeded. Full-text membership and
// group membership are read into lookups keyed by ExtID first, so each Extension row can be
// completed as soon as it is read.
util::StatusOr<FileTypeTable> LoadFileTypes(MAdoDb& db) {
  FileTypeTable table;
  std::set<int> fullText;
  std::multimap<int, int> groupsOfExt;
  util::Status read = ForEachRow(db, "SELECT ExtID FROM FtsExt", [&](MAdoRec& rs) { fullText.insert(rs.Get_i(0)); });
  if (read.ok())
    read = ForEachRow(db, "SELECT DgID, ExtID FROM DomainExt",
                      [&](MAdoRec& rs) { groupsOfExt.emplace(rs.Get_i(1), rs.Get_i(0)); });
  if (read.ok())
    read = ForEachRow(db, "SELECT DgID, Grp FROM DomainGroup ORDER BY Grp",
                      [&](MAdoRec& rs) { table.groups.emplace_back(rs.Get_i(0), rs.Get_s(1)); });
  if (read.ok())
    read = ForEachRow(db, "SELECT ExtID, ExtText, FtsAppID, FtsMaxSizeKb FROM Extension ORDER BY ExtText",
                       [&](MAdoRec& rs) {
                         FileTypeRow r;
                         r.extId = rs.Get_i(0);
                         r.ext = rs.Get_s(1);
                         r.ftsAppId = rs.Get_i(2);
                         r.maxSizeKb = rs.Get_i(3);
                         r.fullText = fullText.count(r.extId) > 0;
                         auto [from, to] = groupsOfExt.equal_range(r.extId);
                         for (auto it = from; it != to; ++it) r.groups.push_back(it->second);
                         // Sorted group ids let Refill and ShowSelected use binary_search and
                         // SetInGroup use lower_bound. They also let SaveFileTypes compare two
                         // rows' groups with !=.
                         std::sort(r.groups.begin(), r.groups.end());
                         table.rows.push_back(std::move(r));
                       });
  if (!read.ok()) return read;
  // The reader kinds with what the index says about them.
  CFullTextTypes types;
  LoadFtsAppRows(db, types);
  for (const CFullTextTypes::Row& k : types.Rows())
    table.kinds.emplace_back(k.id, k.desc.empty() ? k.name : k.name + "  " + k.desc);
  return table;
}

util::StatusOr<bool> SaveFileTypes(MAdoDb& db, CLogMgr* log, const FileTypeTable& stored, const FileTypeTable& edited) {
  bool changed = false;
  util::Status result;
  std::map<std::string, const FileTypeRow*> before;
  // Stored rows are found by extension text. An edited row with no stored row counts as new.
  for (const FileTypeRow& r : stored.rows) before[r.ext] = &r;
  CExtensionOps ops(db, log);
  // BeginTrans_Auto reports whether this call opened the transaction. Only then does this function
  // commit or roll back; otherwise the caller's transaction decides.
  const bool ownTransaction = db.BeginTrans_Auto();
  for (const FileTypeRow& r : edited.rows) {
    auto it = before.find(r.ext);
    const FileTypeRow* old = it == before.end() ? nullptr : it->second;
    bool rowOk = true;
    // The Extension row is written when it is new or its reader or size limit changed. `changed`
    // turns true even if the write fails, but then the error below wins.
    if (!old || old->ftsAppId != r.ftsAppId || old->maxSizeKb != r.maxSizeKb) {
      rowOk = ops.AddOrUpdate(r.ext, r.ftsAppId, r.maxSizeKb);
      changed = true;
    }
    // For a new row, FtsExt is touched only when it is read for text. For example, a new .xyz with
    // fullText on calls AddToFtsExt.
    if (rowOk && (old ? old->fullText != r.fullText : r.fullText)) {
      rowOk = r.fullText ? ops.AddToFtsExt(r.ext) : ops.RemoveFromFtsExt(r.ext);
      changed = true;
    }
    // Groups are replaced as a whole: the extension is removed from all groups, then added to each
    // group in the list. `&&` stops adding after the first failure.
    if (rowOk && (old ? old->groups != r.groups : !r.groups.empty())) {
      rowOk = ops.RemoveFromAllDomainGroups(r.ext);
      for (int g : r.groups) rowOk = rowOk && ops.AddToDomainGroup(g, r.ext);
      changed = true;
    }
    // The first row that fails stops the loop, and the error makes the transaction roll back.
    if (!rowOk) {
      result = util::Status::DbError("the file type " + r.ext + " could not be written (the log says why)");
      break;
    }
  }
  if (ownTransaction) {
    if (result.ok()) {
      if (!db.CommitTrans())
        result = util::Status::DbError("the file types could not be written: " + db.LastStatus().message());
    } else {
      db.RollbackTrans();
    }
  }
  // On success, `changed` is true if any write was made. The caller broadcasts only then.
  if (!result.ok()) return result;
  return changed;
}

CFileTypesPage::CFileTypesPage(CDbWorker& worker, MAdoDb* db, CLogMgr* log, QWidget* parent)
    : QWidget(parent), worker_(worker), db_(db), log_(log) {
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel("Which extensions are read for their text, by which reader, and the file-type groups "
                          "they belong to.\nThe next reindex reads the files of a changed type again."));
  auto* top = new QHBoxLayout;
  filter_ = new QComboBox;
  top->addWidget(new QLabel("&Show:"));
  // itemAt(0) is the "Show" label just added. Making the combo box its buddy lets the label's
  // Alt+S shortcut focus the filter.
  qobject_cast<QLabel*>(top->itemAt(0)->widget())->setBuddy(filter_);
  top->addWidget(filter_, 1);
  auto* add = new QPushButton("&Add Extension...");
  top->addWidget(add);
  v->addLayout(top);

  table_ = new QTableWidget(0, kColumns);
  table_->setHorizontalHeaderLabels({"Extension", "Read for Text", "Reader", "Largest File (KB)", "Groups"});
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are not edited in place. The check column still toggles through its user-checkable flag,
  // and the other columns change through the editors below the table.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setColumnWidth(kExt, 100);
  table_->setColumnWidth(kFullText, 100);
  table_->setColumnWidth(kReader, 220);
  table_->setColumnWidth(kMaxSize, 120);
  v->addWidget(table_, 1);

  auto* editors = new QHBoxLayout;
  auto* form = new QFormLayout;
  reader_ = new QComboBox;
  maxSize_ = new QSpinBox;
  // The limit runs from 1 KB to 4194304 KB (4 GB), in steps of 1024 KB.
  maxSize_->setRange(1, 4 * 1024 * 1024);
  maxSize_->setSingleStep(1024);
  form->addRow("&Reader:", reader_);
  form->addRow("Largest file &read (KB):", maxSize_);
  editors->addLayout(form, 1);
  groupList_ = new QListWidget;
  groupList_->setMaximumHeight(120);
  editors->addWidget(groupList_, 1);
  v->addLayout(editors);
  status_ = new QLabel;
  v->addWidget(status_);
  setEnabled(false);

  connect(filter_, &QComboBox::currentIndexChanged, this, [this] { Refill(); });
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
  // filling_ and the blocker in Refill stop reactions to boxes that the code itself sets. The
  // extension text is read now, because the deferred SetFullText rebuilds the table and deletes
  // this item.
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_ || item->column() != kFullText) return;
    // The table is filled again afterwards, so not while it reports.
    const QString ext = table_->item(item->row(), kExt)->text();
    const bool on = item->checkState() == Qt::Checked;
    QTimer::singleShot(0, this, [this, ext, on] { SetFullText(ext, on); });
  });
  // `activated` fires only on a user's choice, not on ShowSelected's setCurrentIndex, so showing a
  // row never writes it back.
  connect(reader_, &QComboBox::activated, this, [this] {
    if (!SelectedExt().isEmpty()) SetReader(SelectedExt(), reader_->currentData().toInt());
  });
  // `editingFinished` fires once, on Enter or loss of focus, not at every step.
  connect(maxSize_, &QSpinBox::editingFinished, this, [this] {
    if (!SelectedExt().isEmpty()) SetMaxSizeKb(SelectedExt(), maxSize_->value());
  });
  // The group id comes from the item's UserRole data. SetInGroup is deferred because its Refill
  // clears and rebuilds this list.
  connect(groupList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (filling_ || SelectedExt().isEmpty()) return;
    const QString ext = SelectedExt();
    const int group = item->data(Qt::UserRole).toInt();
    const bool in = item->checkState() == Qt::Checked;
    QTimer::singleShot(0, this, [this, ext, group, in] { SetInGroup(ext, group, in); });
  });
  connect(add, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const QString ext = QInputDialog::getText(this, "Add Extension", "Extension (such as .xyz):", QLineEdit::Normal,
                                              QString(), &ok);
    if (ok) AddExtension(ext);
  });

  // If no database was given, ok stays false and the status shows the message with an empty
  // reason.
  MAdoDb* database = db_;
  worker_.Post([this, database] {
    auto table = std::make_shared<FileTypeTable>();
    std::string error;
    bool ok = false;
    if (database) {
      util::StatusOr<FileTypeTable> loaded = LoadFileTypes(*database);
      ok = loaded.ok();
      if (ok)
        *table = std::move(*loaded);
      else
        error = loaded.status().message();
    }
    CDbWorker::Reply(this, [this, ok, table, error] {
      if (!ok) {
        status_->setText("The file types cannot be shown: " + Q(error));
        return;
      }
      stored_ = *table;
      edited_ = *table;
      filling_ = true;
      // Filter data: -2 shows all extensions, -1 those read for text, and any other value is a
      // group id. Adding the first item fires currentIndexChanged, but Refill returns at once
      // because loaded_ is still false.
      filter_->addItem("All extensions", -2);
      filter_->addItem("Extensions read for text", -1);
      for (const auto& [id, name] : edited_.groups) filter_->addItem("Group: " + Q(name), id);
      for (const auto& [id, name] : edited_.kinds) reader_->addItem(Q(name), id);
      filling_ = false;
      loaded_ = true;
      setEnabled(true);
      Refill();
    });
  });
}

// The text is trimmed and lower-cased, so " .TXT" finds ".txt". It is a linear search over
// edited_.rows.
FileTypeRow* CFileTypesPage::DoFind(const QString& ext) {
  const std::string e = S(ext.trimmed().toLower());
  for (FileTypeRow& r : edited_.rows)
    if (r.ext == e) return &r;
  return nullptr;
}

const FileTypeRow* CFileTypesPage::Row(const QString& ext) const {
  return const_cast<CFileTypesPage*>(this)->DoFind(ext);
}

// Returns 0 when no group has that name, and SetInGroup refuses ids of 0 or below.
int CFileTypesPage::GroupId(const QString& name) const {
  for (const auto& [id, n] : edited_.groups)
    if (Q(n) == name) return id;
  return 0;
}

QString CFileTypesPage::SelectedExt() const {
  const auto rows = table_->selectionModel()->selectedRows();
  // This is the extension cell of the first selected row, or an empty string when nothing is
  // selected.
  QTableWidgetItem* item = rows.isEmpty() ? nullptr : table_->item(rows.front().row(), kExt);
  return item ? item->text() : QString();
}

void CFileTypesPage::Refill() {
  if (!loaded_) return;
  const QString selected = SelectedExt();
  const int shown = filter_->currentData().toInt();
  std::map<int, std::string> kindNames(edited_.kinds.begin(), edited_.kinds.end());
  std::map<int, std::string> groupNames(edited_.groups.begin(), edited_.groups.end());
  // The table's own signals are off while it is filled: a selection or a
  // check box set here is no user's choice.
  int fullText = 0;
  {
    const QSignalBlocker quiet(table_);
    table_->setRowCount(0);
    for (const FileTypeRow& r : edited_.rows) {
      // fullText is counted before the filter skips rows, so the status line describes the whole
      // table, not only the rows shown.
      fullText += r.fullText;
      if (shown == -1 && !r.fullText) continue;
      if (shown >= 0 && !std::binary_search(r.groups.begin(), r.groups.end(), shown)) continue;
      const int row = table_->rowCount();
      table_->insertRow(row);
      table_->setItem(row, kExt, new QTableWidgetItem(Q(r.ext)));
      auto* check = new QTableWidgetItem;
      check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      check->setCheckState(r.fullText ? Qt::Checked : Qt::Unchecked);
      table_->setItem(row, kFullText, check);
      // A reader id with no known kind is shown as its number.
      auto kind = kindNames.find(r.ftsAppId);
      table_->setItem(row, kReader,
                      new QTableWidgetItem(kind != kindNames.end() ? Q(kind->second) : QString::number(r.ftsAppId)));
      auto* size = new QTableWidgetItem;
      // The size is set as an int under DisplayRole, so the cell holds a number rather than text.
      size->setData(Qt::DisplayRole, r.maxSizeKb);
      table_->setItem(row, kMaxSize, size);
      QStringList groups;
      for (int g : r.groups)
        if (groupNames.count(g)) groups << Q(groupNames[g]);
      table_->setItem(row, kGroups, new QTableWidgetItem(groups.join(", ")));
      // The previous selection is restored if its row is still shown. Otherwise nothing is
      // selected, and ShowSelected disables the editors.
      if (Q(r.ext) == selected) table_->selectRow(row);
    }
  }
  status_->setText(QString("%1 extensions, %2 read for text").arg(edited_.rows.size()).arg(fullText));
  ShowSelected();
}

void CFileTypesPage::ShowSelected() {
  const FileTypeRow* r = Row(SelectedExt());
  reader_->setEnabled(r != nullptr);
  maxSize_->setEnabled(r != nullptr);
  groupList_->setEnabled(r != nullptr);
  // The blocker keeps the checked items built below from firing itemChanged, and so from calling
  // SetInGroup.
  const QSignalBlocker quiet(groupList_);
  groupList_->clear();
  if (r) {
    // If the row's reader is not in the list, findData gives -1 and the combo box shows nothing.
    reader_->setCurrentIndex(reader_->findData(r->ftsAppId));
    maxSize_->setValue(r->maxSizeKb);
    for (const auto& [id, name] : edited_.groups) {
      auto* item = new QListWidgetItem(Q(name), groupList_);
      item->setData(Qt::UserRole, id);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(std::binary_search(r->groups.begin(), r->groups.end(), id) ? Qt::Checked
                                                                                     : Qt::Unchecked);
    }
  }
}

bool CFileTypesPage::AddExtension(const QString& text) {
  const std::string ext = CleanExtension(text);
  if (ext.empty()) {
    platform::ShowMessageBox(kAppName, "",
                             "An extension is a period and up to 19 letters or digits, such as .xyz: " + S(text),
                             platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  // The duplicate check runs on the cleaned text, so ".XYZ" matches an existing ".xyz".
  if (DoFind(Q(ext))) {
    platform::ShowMessageBox(kAppName, "", ext + " is listed already.", platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  FileTypeRow r;
  r.ext = ext;
  // A new type is read for text with the FTI_ASCII reader and a 2048 KB limit. Nothing is written
  // until Apply.
  r.ftsAppId = FTI_ASCII;
  r.fullText = true;
  r.maxSizeKb = kNewTypeSizeKb;
  // The new row is inserted at its place by extension text, keeping edited_.rows in order.
  auto at = std::lower_bound(edited_.rows.begin(), edited_.rows.end(), r,
                             [](const FileTypeRow& a, const FileTypeRow& b) { return a.ext < b.ext; });
  edited_.rows.insert(at, r);
  Refill();
  // The new extension is selected only if the current filter shows it. For example, under a group
  // filter a new extension has no groups and stays hidden.
  for (int i = 0; i < table_->rowCount(); ++i)
    if (table_->item(i, kExt)->text() == Q(ext)) table_->selectRow(i);
  return true;
}

bool CFileTypesPage::SetFullText(const QString& ext, bool on) {
  FileTypeRow* r = DoFind(ext);
  if (!r) return false;
  r->fullText = on;
  Refill();
  return true;
}

bool CFileTypesPage::SetReader(const QString& ext, int ftsAppId) {
  FileTypeRow* r = DoFind(ext);
  // The id is accepted only if Sanitize returns it unchanged.
  if (!r || CFullTextTypes::Sanitize(ftsAppId) != ftsAppId) return false;
  r->ftsAppId = ftsAppId;
  Refill();
  return true;
}

bool CFileTypesPage::SetMaxSizeKb(const QString& ext, int kb) {
  FileTypeRow* r = DoFind(ext);
  if (!r || kb <= 0) return false;
  r->maxSizeKb = kb;
  Refill();
  return true;
}

bool CFileTypesPage::SetInGroup(const QString& ext, int groupId, bool in) {
  FileTypeRow* r = DoFind(ext);
  if (!r || groupId <= 0) return false;
  // lower_bound keeps the list sorted. Adding a group already there, or removing one that is
  // absent, changes nothing but still redraws and returns true.
  auto it = std::lower_bound(r->groups.begin(), r->groups.end(), groupId);
  const bool there = it != r->groups.end() && *it == groupId;
  if (in && !there) r->groups.insert(it, groupId);
  if (!in && there) r->groups.erase(it);
  Refill();
  return true;
}

void CFileTypesPage::Apply() {
  if (!loaded_) return;
  saved_ = false;
  // The job works on its own copies of both tables, so the user can keep editing while the save
  // runs.
  auto stored = std::make_shared<FileTypeTable>(stored_);
  auto edited = std::make_shared<FileTypeTable>(edited_);
  MAdoDb* db = db_;
  CLogMgr* log = log_;
  worker_.Post([this, stored, edited, db, log] {
    util::StatusOr<bool> saved = SaveFileTypes(*db, log, *stored, *edited);
    const bool ok = saved.ok();
    const std::string error = saved.status().message();
    // The monitor reads its extensions again.
    if (ok && *saved) platform::BroadcastMessage(kMsgPathsChange, 1, 0);
    auto reloaded = std::make_shared<FileTypeTable>();
    bool again = false;
    // The table is reloaded only after a successful save. If that reload fails, stored_ and
    // edited_ stay as they were.
    if (ok) {
      util::StatusOr<FileTypeTable> loaded = LoadFileTypes(*db);
      again = loaded.ok();
      if (again) *reloaded = std::move(*loaded);
    }
    CDbWorker::Reply(this, [this, ok, again, error, reloaded] {
      if (!ok)
        platform::ShowMessageBox(kAppName, "", "Nothing was saved: " + error, platform::MB_OK | platform::MB_ICONWARNING);
      // After a reload, stored_ and edited_ both match the database, so the next Apply writes only
      // new edits.
      if (again) {
        stored_ = *reloaded;
        edited_ = *reloaded;
        Refill();
      }
      saveOk_ = ok;
      saved_ = true;
    });
  });
}
