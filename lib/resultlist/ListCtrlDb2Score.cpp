// Relevance of the loaded rows: 70 parts word density and 30 parts recency,
// scaled so that the best row of the result has 100.
#include "resultlist/ListCtrlDb2.h"

#include <algorithm>

#include "util/Format.h"

bool MListCtrlDb2::RelevanceValues(size_t rows, double maxDensity, int maxRecency, const CDoubleArray* densities,
                                   const std::vector<int>& recencies, std::vector<double>& out) {
  out.assign(rows, 0.0);
  if (rows == 0) return true;
  // A name-only search has no densities: it is ranked by recency alone.
  const bool useDensity = densities && densities->size() == rows && maxDensity > 0;
  const bool useRecency = recencies.size() == rows && maxRecency > 0;
  double best = 0;
  for (size_t i = 0; i < rows; ++i) {
    double r = 0;
    if (useDensity) r += (*densities)[i] / maxDensity * 70.0;
    if (useRecency) r += static_cast<double>(recencies[i]) / static_cast<double>(maxRecency) * 30.0;
    out[i] = r;
    best = std::max(best, r);
  }
  bool allEqual = true;
  for (size_t i = 0; i < rows; ++i) {
    // With nothing to tell the rows apart every row is as good as the best.
    double relevance = best > 0 ? out[i] / (best * 0.01) : 100.0;
    if (relevance < 0.01) relevance = 0.01;
    out[i] = relevance;
    if (i > 0 && relevance != out[0]) allEqual = false;
  }
  return allEqual;
}

bool MListCtrlDb2::_Lookwise_NormalizeScore(double maxDensity, int maxRecency, CDoubleArray* densities,
                                             const std::vector<int>& recencies) {
  const size_t rows = static_cast<size_t>(results_->Count());
  if (rows == 0) return true;
  std::vector<double> relevance;
  const bool allEqual = RelevanceValues(rows, maxDensity, maxRecency, densities, recencies, relevance);
  if (densities) *densities = relevance;
  for (size_t i = 0; i < rows; ++i) {
    SearchResultRow& row = results_->Row(static_cast<int>(i));
    row.Relevance = StrFormat("%.2f%%", relevance[i]);
    // The sort key is the value as shown, to the hundredth: 99.7999 shows
    // as 99.80 and must rank above 99.71.
    row.RelevanceKey = RelevanceSortKey(relevance[i]);
  }
  return allEqual;
}
