// The indexed words of one file.
#include "ui/window/IndexedWords.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "db/AdoDb.h"
#include "db/AdoRec.h"
#include "util/Format.h"

// Binds folder, then name, to the two placeholders in that order; the folder has to carry the
// trailing "/" that Path stores. Returns -1 when the query fails or finds no row.
int IndexedFileId(MAdoDb& db, const std::string& folder, const std::string& name) {
  int id = -1;
  db.Prep_Reset();
  db.Prep_Set_s(4000, folder);
  db.Prep_Set_s(4000, name);
  if (!db.QueryOneInt("SELECT U.FileID FROM Uri U, Path P WHERE U.PathID=P.PathID AND P.Path=? AND U.UriExtText=?",
                      id, Report::kSilent))
    return -1;
  return id;
}

IndexedWordList IndexedWordsOfFile(MAdoDb& db, int fileId) {
  IndexedWordList words;
  std::vector<std::string> tables;
  // A negative id, such as IndexedFileId's -1, or no table names gives an empty list; a table
  // whose query fails is skipped and the others are still read.
  if (fileId < 0 || !db.GetFtsWordCount_TableNames(tables)) return words;
  for (const std::string& t : tables) {
    MAdoRec rs;
    const std::string sql = StrFormat(
        "SELECT W.WordText, C.UseCt FROM FtsWord W, %s C WHERE C.FileID=%d AND C.WordID=W.WordID", t.c_str(), fileId);
    if (!db.OpenRec(sql, rs, Report::kSilent)) continue;
    while (!rs.IsEOF()) {
      words.emplace_back(rs.Get_s(0), rs.Get_i(1, 0));
      rs.GoNext();
    }
    rs.Close();
  }
  return words;
}

void ShowIndexedWordsDialog(QWidget* parent, const QString& path, const IndexedWordList& words) {
  QDialog dlg(parent);
  dlg.setWindowTitle("Indexed Words - " + path);
  auto* v = new QVBoxLayout(&dlg);
  v->addWidget(new QLabel(QString("%1 distinct words in the index for\n%2").arg(words.size()).arg(path)));
  auto* t = new QTableWidget(static_cast<int>(words.size()), 2);
  t->setHorizontalHeaderLabels({"Word", "Count"});
  t->verticalHeader()->hide();
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int i = 0; i < static_cast<int>(words.size()); ++i) {
    const auto& w = words[static_cast<size_t>(i)];
    t->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(w.first)));
    auto* n = new QTableWidgetItem;
    // The count is stored as a number, not as text, so the column sorts numerically rather than
    // character by character.
    n->setData(Qt::DisplayRole, w.second);
    t->setItem(i, 1, n);
  }
  // Sorting is switched on only after every item is placed, so rows do not move while being
  // filled; then the highest count comes first.
  t->setSortingEnabled(true);
  t->sortByColumn(1, Qt::DescendingOrder);
  t->horizontalHeader()->setStretchLastSection(true);
  v->addWidget(t);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  v->addWidget(buttons);
  dlg.resize(420, 520);
  dlg.exec();
}
