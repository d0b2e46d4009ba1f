// Expanding, storing and refreshing the plans of wildcard words and
// file-name patterns.
#include "search/QueryPlan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "db/AdoDb.h"
#include "db/NameIndex.h"
#include "db/Schema.h"
#include "db/SqlHelper.h"
#include "search/SearchQuery.h"
#include "search/SearchTerm.h"
#include "util/Format.h"

namespace {

// The partition letters in the order an id text lists them.
constexpr const char* kLetterOrder = "abcdefghijklmnopqrstuvwxyz0";

}  // namespace

std::string CQueryPlanCache::KeyOf(const std::string& termText) {
  // A name plan is keyed by the pattern as the user typed it: converted,
  // "my?report.txt" and "my_report.txt" would share a key. The "*" after
  // "#" keeps these keys apart from the converted keys stored by earlier
  // versions, which never hold a "*".
  if (!termText.empty() && termText[0] == '#') return kNameKeyPrefix + termText.substr(1);
  return searchtext::ToLike(termText);
}

// Points into plans_: a later save of the same key overwrites the pointed-to plan in place and
// Attach clears the map, so a caller that saves must copy the plan first, as FetchOrBuild does.
const CQueryPlan* CQueryPlanCache::Find(const std::string& key) const {
  auto it = plans_.find(key);
  return it == plans_.end() ? nullptr : &it->second;
}

bool CQueryPlanCache::NameTrigrams() {
  // -1 means not asked yet; the answer is cached as 1 or 0, and is 0 without a database, until
  // Attach resets it.
  if (nameTrigrams_ < 0) nameTrigrams_ = db_ && nameindex::Exists(*db_) ? 1 : 0;
  return nameTrigrams_ == 1;
}

bool CQueryPlanCache::WordIndexesWithCounts() {
  if (wordIndexes_ < 0) {
    int n = 0;
    // Only SQLite is asked; a server or no database gives 0. The answer is 1 only when the indexes
    // named IDX_ftsWordCount_WordID_ plus one character whose SQL covers "FileID,UseCt)" number
    // exactly kPartitionCount; a failed query also gives 0.
    wordIndexes_ = db_ && !db_->Dialect().IsServer() &&
                           db_->QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name GLOB "
                                            "'IDX_ftsWordCount_WordID_?' AND sql GLOB '*FileID,UseCt)*'",
                                            n, Report::kSilent) &&
                           n == schema::kPartitionCount
                       ? 1
                       : 0;
  }
  return wordIndexes_ == 1;
}

void CQueryPlanCache::IndexChanged() {
  // Both sizes, words and file names, become stale, so IndexSize and LoadPlanWithExpansion read
  // them again on their next use.
  sizes_[0].valid = false;
  sizes_[1].valid = false;
}

int CQueryPlanCache::IndexSize(bool names) {
  // A size is read again when it was never read or is older than kSizeMaxAgeMs (3000 ms).
  Size& s = sizes_[names ? 1 : 0];
  const Clock::time_point now = Clock::now();
  if (!s.valid || now - s.read > std::chrono::milliseconds(kSizeMaxAgeMs)) {
    // The largest id rather than a row count: new words and files get ids
    // above every id given before, also after deletions, which a row count
    // would hide.
    int value = 0;
    db_->QueryOneInt(names ? "SELECT MAX(FileID) FROM URI" : "SELECT MAX(WordID) FROM FtsWord", value, Report::kSilent);
    // The result is cached as valid even when the query reports a failure, which is ignored here.
    s.value = value;
    s.read = now;
    s.valid = true;
  }
  return s.value;
}

namespace {

constexpr const char* kPlanColumns = "SELECT CompileChecksum,PlanTables,PlanComplexity,PlanIds,PlanIds2 FROM FtsQueryPlan";

}  // namespace

bool CQueryPlanCache::LoadPlan(const std::string& key) {
  if (!db_) return false;
  MAdoRec rs;
  db_->Prep_Set_s(50, key);
  if (!db_->OpenRec(std::string(kPlanColumns) + " WHERE Wildcard=?", rs, Report::kSilent)) return false;
  return TakePlan(key, rs);
}

bool CQueryPlanCache::LoadPlanWithExpansion(const std::string& key, bool isName, int extId, const CQueryPlan*& plan,
                                            MAdoRec& expansion) {
  plan = nullptr;
  // Only a server takes this single round trip; with no database, or a key longer than
  // kMaxPatternLength + 2 characters (the "#*" prefix adds two), false sends FetchOrBuild to
  // LoadPlan and a later expansion of its own.
  if (!db_ || !db_->Dialect().IsServer() || key.size() > kMaxPatternLength + 2) return false;
  Size& size = sizes_[isName ? 1 : 0];
  const bool sizeDue = !size.valid || Clock::now() - size.read > std::chrono::milliseconds(kSizeMaxAgeMs);
  // Statements in order: the stored plan, the full expansion (reading nothing when a plan is
  // stored), and, when due, the largest id; `sets` receives the record sets in the same order.
  std::vector<std::string> sqls = {std::string(kPlanColumns) + " WHERE Wildcard=" + CSqlHelper::Quoted(key),
                                   ExpansionSql(key, nullptr, isName, extId, true)};
  if (sizeDue) sqls.push_back(isName ? "SELECT MAX(FileID) FROM URI" : "SELECT MAX(WordID) FROM FtsWord");
  MAdoRec stored, largest;
  std::vector<MAdoRec*> sets = {&stored, &expansion};
  if (sizeDue) sets.push_back(&largest);
  if (!db_->OpenTogether(sqls, sets, Report::kSilent).ok()) return false;
  if (sizeDue) {
    // No row counts as size 0.
    size.value = largest.IsEOF() ? 0 : largest.Get_i(0, 0);
    size.read = Clock::now();
    size.valid = true;
  }
  // A stored plan wins and `expansion` is then empty; true is returned even when nothing is
  // stored, telling the caller that `expansion` holds a new pattern's ids.
  if (!stored.IsEOF() && TakePlan(key, stored)) plan = Find(key);
  return true;
}

bool CQueryPlanCache::TakePlan(const std::string& key, MAdoRec& rs) {
  if (rs.IsEOF()) return false;
  CQueryPlan plan;
  plan.checksum = rs.Get_i(0, 0);
  rs.Get_s(plan.tables, 1);
  plan.complexity = rs.Get_i(2, 0);
  std::string more;
  rs.Get_s(plan.ids, 3);
  rs.Get_s(more, 4);
  // The id text spans two columns, split by SavePlan at kPlanIdsLength, and is joined here.
  plan.ids += more;
  rs.GoNext();
  if (!rs.IsEOF()) return false;  // only one row makes a plan
  plans_[key] = std::move(plan);
  return true;
}

// -1 because the limit of a word never depends on an extension.
void CQueryPlanCache::PlanWord(CSearchTerm& term) { FetchOrBuild(term, false, -1); }

bool CQueryPlanCache::ServesNamePattern(const std::string& pattern) {
  // Needs a database, a dialect that indexes name patterns, a pattern for which MatchQuery gives a
  // query, and the trigram table.
  return db_ && db_->Dialect().IndexesNamePatterns() && !nameindex::MatchQuery(pattern).empty() && NameTrigrams();
}

std::string CQueryPlanCache::PlanFileName(const std::string& pattern, int extId) {
  if (pattern.empty() || pattern.size() > kMaxPatternLength || !db_ || ServesNamePattern(pattern)) return {};
  CSearchTerm term;
  // The "#" prefix makes KeyOf give kNameKeyPrefix followed by the pattern.
  term.text = "#" + pattern;
  term.wildcard = CSearchTerm::WildcardKindOf(pattern);
  FetchOrBuild(term, true, extId);
  const CQueryPlan* plan = Find(KeyOf(term.text));
  // Over the limit the ids are empty, and ids shorter than 2 hold no id after '#'; both give no
  // filter.
  if (!plan || plan->ids.size() < 2) return {};
  // Drops the leading '#' and the trailing ';': "#101,205;" becomes "101,205".
  std::string ids = plan->ids.substr(1);
  if (!ids.empty() && ids.back() == ';') ids.pop_back();
  return ids;
}

void CQueryPlanCache::FetchOrBuild(CSearchTerm& term, bool isName, int extId) {
  // The term starts without a plan, so every early return leaves it unplanned.
  term.ClearPlan();
  if (!db_) return;
  const std::string key = KeyOf(term.text);
  const CQueryPlan* plan = Find(key);
  MAdoRec expansion;
  bool expanded = false;
  if (!plan) {
    // Not in memory: the server's combined look-up comes first, then a plain read of the stored
    // row.
    expanded = LoadPlanWithExpansion(key, isName, extId, plan, expansion);
    if (!expanded && LoadPlan(key)) plan = Find(key);
  }
  const int size = IndexSize(isName);
  if (plan) {
    // Checksum and letters are given even to a stale plan; Expand sets them again.
    term.planChecksum = plan->checksum;
    term.planTables = plan->tables;
    // Current when the checksum reaches the index size: checksum 5000 against size 4990 is used as
    // is; against 5010 only ids above 5000 are read and appended.
    if (plan->checksum >= size) {
      term.SetPlanIds(plan->ids);
      return;
    }
  }
  std::optional<CQueryPlan> old;
  if (plan) old = *plan;  // the save below replaces the entry
  // A new pattern's ids came with the look-up; a stored plan grows by the
  // ids added since.
  Expand(term, key, old ? &*old : nullptr, size, isName, extId, expanded && !old ? &expansion : nullptr);
}

std::string CQueryPlanCache::ExpansionSql(const std::string& key, const CQueryPlan* old, bool isName, int extId,
                                          bool unlessStored) {
  const lwdb::SqlDialect& dialect = db_->Dialect();
  // Read beside the look-up of a stored plan, the expansion reads nothing
  // when there is one.
  const std::string notStored =
      unlessStored ? " AND NOT EXISTS (SELECT 1 FROM FtsQueryPlan WHERE Wildcard=" + CSqlHelper::Quoted(key) + ")"
                   : std::string();
  std::string sql;
  if (isName) {
    // The key is "#*" and the pattern; cutting the prefix gives the pattern.
    const std::string pattern = key.substr(std::string_view(kNameKeyPrefix).size());
    sql = "SELECT '#',FileID FROM Uri WHERE UriExtText " + searchsql::NameMatch(dialect, pattern);
    // The server's trigram index serves the ILIKE itself.
    const bool served = dialect.IndexesNamePatterns() || !NameTrigrams();
    const std::string trigrams = served ? std::string() : nameindex::FileIdFilter("FileID", pattern);
    if (!trigrams.empty()) sql += " AND " + trigrams;
    if (old) StrAppendFormat(sql, " AND FileID > %d", old->checksum);
    sql += notStored;
    // One order whichever way the rows are found (the name index, the
    // trigram index, a scan).
    sql += " ORDER BY FileID";
  } else {
    // The first character of each word is read so that Expand can put its id under that word's
    // partition letter.
    sql = "SELECT substr(WordText,1,1),WordID FROM FtsWord WHERE WordText " + dialect.CaseExactMatch(key);
    // Incremental, as for names: only ids above the old plan's checksum.
    if (old) StrAppendFormat(sql, " AND WordID > %d", old->checksum);
    sql += notStored;
  }
  // The LIMIT equals Limit(), and the row that brings the count to it marks the plan over, so
  // exactly 1101 word ids (367 for a name with a known extension) already count as too many.
  StrAppendFormat(sql, " LIMIT %d", Limit(isName, extId));
  return sql;
}

void CQueryPlanCache::Expand(CSearchTerm& term, const std::string& key, const CQueryPlan* old, int size,
                             bool isName, int extId, MAdoRec* rows) {
  const Clock::time_point start = Clock::now();
  ++expansions_;
  const lwdb::SqlDialect& dialect = db_->Dialect();
  const int limit = Limit(isName, extId);

  // The map orders '0' before 'a'; the id text below is written in kLetterOrder instead.
  std::map<char, std::string> lists;  // letter -> "id,id,"
  int count = 0;
  long length = 0;
  bool over = false;
  // A complexity of 0 or more means the old plan holds its ids.
  if (old && old->complexity >= 0) {
    // Go on from the stored lists; new ids are appended to them.
    size_t at = 0;
    while (at < old->ids.size()) {
      size_t end = old->ids.find(';', at);
      if (end == std::string::npos) end = old->ids.size();
      if (end > at + 1) {
        // A '#' group of a name plan is kept under '0', where the name branch below looks for it.
        const char letter = old->ids[at] == '#' ? '0' : old->ids[at];
        // Each group gets back a trailing comma so new ids can be appended: "b4711,4712;" gives
        // lists['b'] = "4711,4712,".
        lists[letter] += old->ids.substr(at + 1, end - at - 1) + ",";
      }
      at = end + 1;
    }
    count = old->complexity;
    // For "b4711,4712;" this is 11 - 1 = 10, the same 5 + 5 the loop below would count for 4711
    // and 4712.
    length = old->ids.empty() ? 0 : static_cast<long>(old->ids.size()) - 1;
  } else if (old) {
    over = true;  // over its limit stays over: only the letters are renewed
  }

  if (!over) {
    MAdoRec own;
    // `rows` is null for an incremental run or when the combined look-up did not run; a failed
    // read leaves the term unplanned and saves nothing.
    if (!rows && !db_->OpenRec(ExpansionSql(key, old, isName, extId), own, Report::kSilent)) {
      term.ClearPlan();
      return;
    }
    MAdoRec& rs = rows ? *rows : own;
    std::string first, id;
    for (; !rs.IsEOF(); rs.GoNext()) {
      rs.Get_s(first, 0);
      rs.Get_s(id, 1);
      lists[schema::PartitionOf(first)] += id + ",";
      length += static_cast<long>(id.size()) + 1;
      // Reaching the id limit or passing 6000 characters of id text makes the plan over; the ids
      // gathered are then dropped.
      if (++count >= limit || length > kMaxIdTextLength) {
        over = true;
        break;
      }
    }
  }

  std::string tables, ids;
  if (over) {
    // -1 is saved as PlanComplexity, so later incremental runs keep the plan over and renew only
    // its letters.
    count = -1;
    if (isName) {
      tables = "#";
    } else if (key[0] == '%' || key[0] == '_') {
      // A leading wildcard is composed once per letter: find the letters.
      std::string sql = "SELECT DISTINCT(substr(WordText,1,1)) FROM FtsWord WHERE WordText " + dialect.CaseExactMatch(key);
      if (old) StrAppendFormat(sql, " AND WordID > %d", old->checksum);
      std::string letters = old ? old->tables : std::string();
      bool ok = db_->m_arReader.ForEachRow(
          sql,
          [&](MAdoRec& rs) {
            const char letter = schema::PartitionOf(rs.Get_s(0));
            if (letters.find(letter) == std::string::npos) letters += letter;
            return true;
          },
          Report::kSilent);
      if (!ok) {
        term.ClearPlan();
        return;
      }
      std::sort(letters.begin(), letters.end());
      letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
      tables = letters;
    } else {
      // Without a leading wildcard every match starts like the key, so its first character gives
      // the one letter.
      tables = std::string(1, schema::PartitionOf(key));
    }
  } else if (isName) {
    auto it = lists.find('0');
    if (it != lists.end() && !it->second.empty()) {
      // The last comma becomes the group's ';': "101,205," gives "#101,205;".
      it->second.back() = ';';
      ids = "#" + it->second;
    }
    tables = "#";
  } else {
    // Groups go out in kLetterOrder, 'a' to 'z' then '0', and `tables` lists the same letters.
    for (const char* p = kLetterOrder; *p; ++p) {
      auto it = lists.find(*p);
      if (it == lists.end() || it->second.empty()) continue;
      it->second.back() = ';';
      ids += *p;
      ids += it->second;
      tables += *p;
    }
  }

  // The checksum saved is `size`, the index size FetchOrBuild read before expanding.
  term.planChecksum = size;
  term.planTables = tables;
  term.SetPlanIds(ids);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  // A plan that existed before asks SavePlan for an UPDATE.
  SavePlan(key, old != nullptr, size, ms, tables, ids, count);
}

bool CQueryPlanCache::SavePlan(const std::string& key, bool hadPlan, int checksum, int ms,
                               const std::string& tables, const std::string& ids, int complexity) {
  // Split at kPlanIdsLength: a 4200-character id text gives 3000 characters in PlanIds and 1200 in
  // PlanIds2.
  const std::string ids1 = ids.substr(0, std::min(ids.size(), kPlanIdsLength));
  const std::string ids2 = ids.size() > kPlanIdsLength ? ids.substr(kPlanIdsLength) : std::string();
  const std::string qKey = CSqlHelper::Escaped(key), qTables = CSqlHelper::Escaped(tables);
  const std::string qIds1 = CSqlHelper::Escaped(ids1), qIds2 = CSqlHelper::Escaped(ids2);
  CQueryPlan plan;
  plan.checksum = checksum;
  plan.tables = tables;
  plan.ids = ids;
  plan.complexity = complexity;
  // An index opened read-only keeps the plan for this process only.
  if (db_->IsReadOnly()) {
    plans_[key] = std::move(plan);
    return true;
  }

  // An UPDATE only while the plan is still held in memory; otherwise, or when no row changed, the
  // INSERT below runs.
  if (hadPlan) {
    auto it = plans_.find(key);
    if (it != plans_.end()) {
      it->second = plan;
      const std::string sql = StrFormat(
          "UPDATE FtsQueryPlan SET CompileChecksum=%d,CompileDurIncremental=%d,PlanTables='%s',PlanComplexity=%d,"
          "PlanIds='%s',PlanIds2='%s' WHERE Wildcard='%s'",
          checksum, ms, qTables.c_str(), complexity, qIds1.c_str(), qIds2.c_str(), qKey.c_str());
      // No row updated (the table was emptied meanwhile) is stored anew.
      if (db_->Exec(sql, Report::kSilent) > 0) return true;
    }
  }
  // Stored as a full expansion: CompileDurFull takes `ms` and CompileDurIncremental 0.
  const std::string sql = StrFormat(
      "INSERT INTO FtsQueryPlan(CompileChecksum,CompileDurFull,CompileDurIncremental,Wildcard,PlanTables,"
      "PlanComplexity,PlanIds,PlanIds2)VALUES(%d,%d,%d,'%s','%s',%d,'%s','%s')",
      checksum, ms, 0, qKey.c_str(), qTables.c_str(), complexity, qIds1.c_str(), qIds2.c_str());
  if (db_->Exec_NoRowCt_MaxSpeed(sql, Report::kSilent)) {
    plans_[key] = std::move(plan);
    return true;
  }
  // Another process stored the key meanwhile: take its plan.
  LoadPlan(key);
  // False even when the stored plan was read back into memory.
  return false;
}
