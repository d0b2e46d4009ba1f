// Loading only the best rows of a direct search statement. A search that
// shows N rows of a ranked list of thousands needs every row's score, date,
// name and folder to rank it, but the texts of the N shown rows only: the
// statement is read once (its cursor is not walked again), the folders of
// all rows are read in a few statements, the rows are ranked exactly as a
// full load ranks them, and only the best N are formatted and listed.
#include <algorithm>

#include "db/AdoDb.h"
#include "resultlist/ListCtrlDb2.h"
#include "resultlist/LoadState.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

namespace {

// One row of the statement as far as ranking needs it, and the raw values
// that the shown rows are formatted from.
struct Candidate {
  int ordinal = 0;
  int fileId = 0;
  int pathId = 0;
  int sizeKB = 0;
  int externalId = 0;
  int recency = 0;
  int sumCt = 0;
  double score = 0;
  std::string name;
  std::string modified;  // as stored
  const std::string* folder = nullptr;
};

}  // namespace

bool MListCtrlDb2::LoadBestRows(const LookwiseLoadRequest& request, int keep, int* ranked, eResultSort* order) {
  LoadState st;
  st.TakeArguments(request);
  if (request.allEqual) *request.allEqual = false;
  if (ranked) *ranked = 0;
  if (order) *order = eResultSort::kByLocation;

  SetRedraw(false);
  MAdoRec& rs = *request.rs;
  if (!_Preload(rs, st)) return false;
  const bool wordCols = rs.GetColCt() >= 9;

  // 1. Every row once, with the same skips and limits as a full load.
  std::vector<Candidate> rows;
  CMapIntToInt listed{1997};  // FileID -> index in `rows`
  std::vector<double> densities;
  double maxDensity = 0;
  int maxRecency = 0;
  int read = 0;
  for (; !rs.IsEOF() && read < st.limit; rs.GoNext()) {
    Candidate c;
    c.ordinal = rs.GetCurRow();
    ++read;
    c.fileId = rs.Get_i(0);
    c.score = wordCols ? rs.Get_d(8) : 0.0;
    if (st.removedRows && st.removedRows->Contains(c.ordinal)) {
      st.filtered = true;
      continue;
    }
    if (st.distinct) {
      // A file listed once, with the best score of its rows.
      int index = -1;
      if (st.seen.Lookup(c.fileId, index)) {
        --read;
        if (listed.Lookup(c.fileId, index) && st.hasTerms && st.scores &&
            c.score > rows[static_cast<size_t>(index)].score) {
          Candidate& first = rows[static_cast<size_t>(index)];
          first.score = c.score;
          densities[static_cast<size_t>(index)] = c.score / static_cast<double>(first.sumCt > 0 ? first.sumCt : 1) * 100.0;
          maxDensity = std::max(maxDensity, densities[static_cast<size_t>(index)]);
        }
        continue;
      }
      st.seen.SetAt(c.fileId, -1);
    }
    c.recency = rs.Get_i(1) + 1;
    maxRecency = std::max(maxRecency, c.recency);
    c.name = rs.Get_s(2);
    if (!_FilterExt(st, c.name)) {
      st.filtered = true;
      continue;
    }
    c.pathId = rs.Get_i(3);
    c.sizeKB = rs.Get_i(4);
    rs.ConvertTo_s(5, c.modified);
    c.externalId = rs.Get_i(6);
    c.sumCt = wordCols ? rs.Get_i(7) : 0;
    if (st.hasTerms) {
      // A file without counted words still matched; count it as one word.
      densities.push_back(c.score / static_cast<double>(c.sumCt > 0 ? c.sumCt : 1) * 100.0);
      maxDensity = std::max(maxDensity, densities.back());
      st.haveDensities = true;
    }
    if (st.distinct) listed.SetAt(c.fileId, static_cast<int>(rows.size()));
    rows.push_back(std::move(c));
  }

  // 2. Their folders; a row whose folder cannot be read is left out.
  std::vector<int> pathIds;
  pathIds.reserve(rows.size());
  for (const Candidate& c : rows) pathIds.push_back(c.pathId);
  PrefetchPaths(st, std::move(pathIds));
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!_FilterPath(st, rows[i].pathId, rows[i].folder)) {
      st.filtered = true;
      continue;
    }
    if (kept != i) {
      rows[kept] = std::move(rows[i]);
      if (st.hasTerms) densities[kept] = densities[i];
    }
    ++kept;
  }
  rows.resize(kept);
  if (st.hasTerms) densities.resize(kept);

  // 3. The relevance of each among all of them; none when a row was left
  // out by a filter.
  std::vector<double> relevance;
  const bool rankedRows = !st.filtered && !rows.empty();
  if (rankedRows) {
    std::vector<int> recencies;
    recencies.reserve(rows.size());
    for (const Candidate& c : rows) recencies.push_back(c.recency);
    // Without a score array a full load ranks by recency alone.
    const CDoubleArray* use = st.hasTerms && st.scores ? &densities : nullptr;
    st.allEqual = RelevanceValues(rows.size(), maxDensity, maxRecency, use, recencies, relevance);
  }

  // 4. The ranking, cut to the rows kept.
  CSearchResults& out = *results_;
  out.Reserve(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    SearchResultRow r;
    r.FileID = rows[i].fileId;
    r.Ordinal = static_cast<int>(i);  // the candidate, until the row is filled in
    r.Name = rows[i].name;
    r.Folder = *rows[i].folder;
    if (rankedRows) {
      r.Relevance = StrFormat("%.2f%%", relevance[i]);
      r.RelevanceKey = RelevanceSortKey(relevance[i]);
    }
    out.Append(std::move(r));
  }
  const eResultSort by = out.AllRankedAlike() ? eResultSort::kByLocation : eResultSort::kByRelevance;
  out.SortBest(by, keep);

  // 5. The kept rows' texts.
  std::vector<int> ordinals;
  if (st.scores) st.scores->clear();
  for (int i = 0; i < out.Count(); ++i) {
    SearchResultRow& r = out.Row(i);
    const Candidate& c = rows[static_cast<size_t>(r.Ordinal)];
    if (st.scores && rankedRows) st.scores->push_back(relevance[static_cast<size_t>(r.Ordinal)]);
    r.Ordinal = c.ordinal;
    r.ExternalID = c.externalId;
    r.SizeKB = c.sizeKB;
    r.SizeText = FormatSizeKB(c.sizeKB);
    r.Modified = CFileTimeConvert::ToDisplayText(c.modified);
    ordinals.push_back(c.ordinal);
  }
  scoreOrdinals_ = std::move(ordinals);
  ShowResults();
  rowsLoaded_ = static_cast<int>(rows.size());
  if (ranked) *ranked = static_cast<int>(rows.size());
  if (order) *order = by;
  if (request.allEqual) *request.allEqual = st.allEqual;
  if (request.filtered) *request.filtered = st.filtered;
  return true;
}
