// The result table's model.
#include "ui/window/ResultModel.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

CResultModel::CResultModel(QObject* parent) : QAbstractTableModel(parent) {}

// A full model reset, because the row count and every cell may change.
void CResultModel::SetRows(std::vector<SearchOutputRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Gives null for any row outside the table. The pointer stays valid only until the next SetRows or
// sort.
const SearchOutputRow* CResultModel::Row(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return &rows_[static_cast<size_t>(row)];
}

// The table is flat, so a valid parent has no children.
int CResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int CResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant CResultModel::data(const QModelIndex& index, int role) const {
  const SearchOutputRow* r = Row(index.row());
  if (!r) return {};
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case kName: return Q(r->name);
      case kRelevance: return Q(r->RelevanceText());
      case kLocation: return Q(r->location);
      case kSize: return Q(r->sizeText);
      case kModified: return Q(r->modified);
      default: return {};
    }
  }
  if (role == Qt::DecorationRole && index.column() == kName) return IconFor(r->name);
  if (role == Qt::TextAlignmentRole && (index.column() == kRelevance || index.column() == kSize))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  // The tooltip with the full path covers the columns up to Location.
  if (role == Qt::ToolTipRole && index.column() <= kLocation) return Q(r->FullPath());
  return {};
}

QVariant CResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumnCount] = {"Name", "Relevance", "Location", "Size", "Modified"};
  return section >= 0 && section < kColumnCount ? QString(kTitles[section]) : QVariant();
}

long long CResultModel::ModifiedKey(const std::string& text) {
  int mo = 0, d = 0, y = 0, h = 0, mi = 0, s = 0;
  char ap[3] = {0};
  // Reads "month/day/year h:m:s" with an optional AM/PM. Text with fewer than six numbers gives 0,
  // which sorts before every real date in ascending order.
  if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d%2s", &mo, &d, &y, &h, &mi, &s, ap) < 6) return 0;
  // 12 AM becomes hour 0 and 12 PM becomes 12. For example, "3/4/2021 1:05:09 PM" gives hour 13.
  h %= 12;
  if (ap[0] == 'P' || ap[0] == 'p') h += 12;
  // Mixed radix, with 13 slots for the month, 32 for the day and 24 for the hour. The key is not a
  // real time, but it orders valid dates correctly.
  return ((((static_cast<long long>(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
}

void CResultModel::sort(int column, Qt::SortOrder order) {
  const bool asc = order == Qt::AscendingOrder;
  // Tie-breaker for the other columns: location first, then name.
  auto byPath = [](const SearchOutputRow& a, const SearchOutputRow& b) {
    return a.location != b.location ? a.location < b.location : a.name < b.name;
  };
  std::function<bool(const SearchOutputRow&, const SearchOutputRow&)> less;
  switch (column) {
    case kName:
      less = [](const SearchOutputRow& a, const SearchOutputRow& b) {
        // Names compare in the user's locale; equal names fall back to location.
        int c = QString::localeAwareCompare(Q(a.name), Q(b.name));
        return c != 0 ? c < 0 : a.location < b.location;
      };
      break;
    case kRelevance:
      less = [byPath](const SearchOutputRow& a, const SearchOutputRow& b) {
        // A missing relevance counts as -1, below any present value. Ties use reversed path order,
        // so in the usual descending sort they come out ascending by folder and name.
        double x = a.relevance.value_or(-1), y = b.relevance.value_or(-1);
        return x != y ? x < y : byPath(b, a);  // equal rows stay by folder and name
      };
      break;
    case kSize:
      less = [byPath](const SearchOutputRow& a, const SearchOutputRow& b) {
        return a.sizeKB != b.sizeKB ? a.sizeKB < b.sizeKB : byPath(a, b);
      };
      break;
    case kModified:
      less = [byPath](const SearchOutputRow& a, const SearchOutputRow& b) {
        long long x = ModifiedKey(a.modified), y = ModifiedKey(b.modified);
        return x != y ? x < y : byPath(a, b);
      };
      break;
    default:
      less = byPath;
  }
  emit layoutAboutToBeChanged();
  // For descending order the comparator's arguments are swapped rather than the result reversed,
  // so stable_sort still keeps equal rows in their order.
  if (asc)
    std::stable_sort(rows_.begin(), rows_.end(), less);
  else
    std::stable_sort(rows_.begin(), rows_.end(), [&less](const auto& a, const auto& b) { return less(b, a); });
  emit layoutChanged();
}

QIcon CResultModel::IconFor(const std::string& name) const {
  const QString qname = Q(name);
  const qsizetype dot = qname.lastIndexOf('.');
  // The key is the lowercased extension with its dot, or empty when there is none; names differing
  // only in case share one icon.
  const QString ext = dot >= 0 ? qname.mid(dot).toLower() : QString();
  auto it = icons_.find(ext);
  if (it != icons_.end()) return *it;
  static const QMimeDatabase mimes;
  // MatchExtension looks only at the name and never opens the file.
  const QMimeType type = mimes.mimeTypeForFile(qname, QMimeDatabase::MatchExtension);
  // The desktop's icon theme first; without one, the style's file icon.
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  // Each extension is looked up once; later rows reuse the cached icon.
  icons_.insert(ext, icon);
  return icon;
}
