// Relevance of the loaded rows: 70 parts word density and 30 parts recency,
// scaled so that the best row of the result has 100.
#include "resultlist/ListCtrlDb2.h"

#include <algorithm>

#include "util/Format.h"

bool MListCtrlDb2::_Lookwise_NormalizeScore(double maxDensity, int maxRecency, CDoubleArray* densities,
                                             const std::vector<int>& recencies) {
  const size_t rows = static_cast<size_t>(results_->Count());
  if (rows == 0) return true;
  // A name-only search has no densities: it is ranked by recency alone.
  const bool useDensity = densities && densities->size() == rows && maxDensity > 0;
  const bool useRecency = recencies.size() == rows && maxRecency > 0;
  std::vector<double> raw(rows, 0.0);
  double best = 0;
  for (size_t i = 0; i < rows; ++i) {
    double r = 0;
    if (useDensity) r += (*densities)[i] / maxDensity * 70.0;
    if (useRecency) r += static_cast<double>(recencies[i]) / static_cast<double>(maxRecency) * 30.0;
    raw[i] = r;
    best = std::max(best, r);
  }
  bool allEqual = true;
  double first = 0;
  if (densities) densities->assign(rows, 0.0);
  for (size_t i = 0; i < rows; ++i) {
    // With nothing to tell the rows apart every row is as good as the best.
    double relevance = best > 0 ? raw[i] / (best * 0.01) : 100.0;
    if (relevance < 0.01) relevance = 0.01;
    if (i == 0) first = relevance;
    else if (relevance != first) allEqual = false;
    if (densities) (*densities)[i] = relevance;
    SearchResultRow& row = results_->Row(static_cast<int>(i));
    row.Relevance = StrFormat("%.2f%%", relevance);
    // The sort key is the value as shown, to the hundredth: 99.7999 shows
    // as 99.80 and must rank above 99.71.
    row.RelevanceKey = RelevanceSortKey(relevance);
  }
  return allEqual;
}
