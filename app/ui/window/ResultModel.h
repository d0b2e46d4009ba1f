// The result table of the search window: a model over the rows of the last
// search, read on demand by the view, so 40,000 rows cost no more than the
// rows on screen. Columns: Name (with the desktop's icon for the file's
// type), Relevance, Location, Size, Modified; sorting reorders the rows it
// holds without searching again.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <vector>

#include "ui/SearchOutput.h"

class CResultModel : public QAbstractTableModel {
 public:
  enum Column { kName, kRelevance, kLocation, kSize, kModified, kColumnCount };

  explicit CResultModel(QObject* parent = nullptr);

  // Replaces the rows (in the order the search gave them).
  void SetRows(std::vector<SearchOutputRow> rows);
  void Clear() { SetRows({}); }
  const SearchOutputRow* Row(int row) const;
  int RowCount() const { return static_cast<int>(rows_.size()); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // A sortable number for the list's date text ("12/13/2026  5:19:31AM");
  // 0 for a text that is not such a date.
  static long long ModifiedKey(const std::string& text);

 private:
  QIcon IconFor(const std::string& name) const;

  std::vector<SearchOutputRow> rows_;
  mutable QHash<QString, QIcon> icons_;  // by lower-case extension
};
