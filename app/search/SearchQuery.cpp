// The compiled search and the composer of its word statement.
#include "search/SearchQuery.h"

#include <algorithm>

#include "db/Schema.h"
#include "db/SqlHelper.h"
#include "util/Format.h"

const char* SearchModeName(int mode) { return mode == kSearchCache ? "SearchCache" : "SearchNoCache"; }

namespace searchsql {

std::string NameMatch(const lwdb::SqlDialect& dialect, std::string_view pattern) {
  std::string like;
  like.reserve(pattern.size() + 8);
  char previous = 0;
  for (char c : pattern) {
    const bool repeatedStar = c == '*' && previous == '*';
    previous = c;
    if (repeatedStar) continue;
    if (c == '*') {
      like += '%';
    } else if (c == '?') {
      like += '_';
    } else {
      if (c == '%' || c == '_' || c == '\\') like += '\\';
      like += c;
    }
  }
  return std::string(dialect.CaseBlindLike()) + " '" + CSqlHelper::Escaped(like) + "' ESCAPE '\\'";
}

size_t LimitClauseAt(std::string_view sql) {
  size_t at = sql.rfind("\r\nLIMIT ");
  if (at == std::string_view::npos) return at;
  const size_t group = sql.rfind("\r\nGROUP BY ", at);
  if (group != std::string_view::npos && sql.find("\r\n", group + 2) == at) at = group;
  return at + 2;
}

}  // namespace searchsql

namespace {

// A word's id in the statement: its number, or the look-up of a word whose
// id is not known yet.
std::string WordIdSql(const CSearchTerm& t) {
  if (t.WordID != CSearchTerm::kPendingWordId) return std::to_string(t.WordID);
  return "(SELECT WordID FROM FtsWord WHERE WordText=" + CSqlHelper::Quoted(t.text) + ")";
}

}  // namespace

void CSearchQuery::Reset() {
  terms_.clear();
  caQuote.clear();
  wildcardCt = 0;
  leadingWildcardCt = 0;
  fileTypeTerm = false;
  nothingToFind = false;
}

CSearchTerm* CSearchQuery::FindTerm(std::string_view text) const {
  for (const auto& t : terms_)
    if (t->text == text) return t.get();
  return nullptr;
}

CSearchTerm* CSearchQuery::AddTerm(std::unique_ptr<CSearchTerm> term) {
  if (CSearchTerm* existing = FindTerm(term->text)) {
    existing->weight += term->weight;
    if (existing->inPhrase && !term->inPhrase) existing->inPhrase = false;
    return existing;
  }
  terms_.push_back(std::move(term));
  return terms_.back().get();
}

int CSearchQuery::JoinTables() const {
  int tables = 2;  // Uri and Path
  for (const auto& t : terms_) tables += t->wildcard != CSearchTerm::kNoWildcard ? 2 : 1;
  return tables;
}

bool CSearchQuery::FitJoinLimit() {
  // A phrase-only word is checked again in the file's text, so the
  // statement need not join it; the last ones go first.
  for (size_t i = terms_.size(); i-- > 0 && JoinTables() > kMaxJoinTables;) {
    const CSearchTerm& t = *terms_[i];
    if (!t.inPhrase || t.wildcard != CSearchTerm::kNoWildcard || terms_.size() <= 1) continue;
    terms_.erase(terms_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return JoinTables() <= kMaxJoinTables;
}

void CSearchQuery::RemoveLoneStars() {
  for (auto it = terms_.begin(); it != terms_.end();) {
    if ((*it)->wildcard != CSearchTerm::kNoWildcard && (*it)->text == "*") {
      --wildcardCt;
      if ((*it)->wildcard == CSearchTerm::kLeadingWildcard) --leadingWildcardCt;
      it = terms_.erase(it);
    } else {
      ++it;
    }
  }
}

const CSearchTerm* CSearchQuery::LeadingWildcardTerm() const {
  for (const auto& t : terms_)
    if (t->text.size() > 1 && t->wildcard == CSearchTerm::kLeadingWildcard) return t.get();
  return nullptr;
}

std::string CSearchQuery::ComposeWordSql(const WordSqlArgs& a, bool& distinct) const {
  const bool cached = a.mode == kSearchCache;
  int rows = a.maxRows;
  // One file can match several words of a wildcard. Its rows are grouped
  // into one with the best score, so that the row limit counts files on
  // every engine; twice the rows, as the letters of a leading wildcard may
  // still list a file once each.
  // A leading wildcard read as one derived table brings one row per file
  // already.
  distinct = wildcardCt - (a.leadingTables ? leadingWildcardCt : 0) > 0;
  if (distinct) rows *= 2;

  const char* fileColumns =
      cached ? "C0.FileID" : "U.FileID,U.ModGen,U.UriExtText,   U.PathID,U.SizeKB,U.Modified,ExternalID,U.IdxWords_SumCt";
  std::string columns = StrFormat("SELECT %s,%s", fileColumns, distinct ? "MAX(" : "");
  std::string from = cached ? "FROM " : "FROM Uri AS U ";
  const char* join = cached ? "C0.FileID" : "U.FileID ";
  std::string where = "WHERE ";

  int plainWords = 0;
  for (const auto& t : terms_)
    plainWords += t->text.size() > 1 && t->FtsAppID == -1 && t->wildcard == CSearchTerm::kNoWildcard ? 1 : 0;
  const bool hintWords = a.wordIndexes && plainWords >= 2;

  // Aliases follow the term positions; the pieces after the first one
  // emitted carry their "+" and " AND ".
  int emitted = 0;
  for (size_t pos = 0; pos < terms_.size(); ++pos) {
    const CSearchTerm& t = *terms_[pos];
    if (t.text.size() <= 1) continue;
    const int i = static_cast<int>(pos);
    const bool first = emitted++ == 0;
    const char letter = t.wildcard == CSearchTerm::kLeadingWildcard ? a.unionLetter : schema::PartitionOf(t.text);

    if (!first) columns += '+';
    // The server adds and multiplies counts in their column's type
    // (smallint), where a sum or a weight soon overflows; it counts in
    // bigint, as SQLite always does.
    const std::string count = a.dialect->WideInteger("UseCt");
    if (t.FtsAppID != -1)
      columns += "(1)";
    else if (t.weight == 1)
      StrAppendFormat(columns, "(C%d.%s)", i, count.c_str());
    else
      StrAppendFormat(columns, "(C%d.%s*%d)", i, count.c_str(), t.weight);

    std::string cond;
    if (t.FtsAppID != -1) {
      cond = StrFormat("U.FtsAppID=%d", t.FtsAppID);
    } else if (a.leadingTables && t.wildcard == CSearchTerm::kLeadingWildcard) {
      StrAppendFormat(from, ", %s C%d", LeadingWildcardTable(*a.dialect, t, i).c_str(), i);
      cond = StrFormat("C%d.FileID=%s", i, join);
    } else {
      if (first && cached)
        StrAppendFormat(from, " FtsWordCount_%c C%d", letter, i);
      else
        StrAppendFormat(from, ", FtsWordCount_%c C%d", letter, i);
      if (hintWords && t.wildcard == CSearchTerm::kNoWildcard)
        from += " INDEXED BY " + schema::PartitionWordIndex(letter);
      if (t.wildcard != CSearchTerm::kNoWildcard) {
        if (const std::string* ids = t.IdsFor(letter)) {
          cond = StrFormat("C%d.FileID=%s AND C%d.WordID IN(%s)", i, join, i, ids->c_str());
        } else {
          // Too many words for a list (or no plan): match the words by
          // pattern.
          StrAppendFormat(from, ", ftsWord W%d", i);
          cond = StrFormat("C%d.FileID=%s AND C%d.WordID=W%d.WordID AND W%d.WordText ", i, join, i, i, i);
          cond += a.dialect->CaseExactMatch(searchtext::ToLike(t.text));
        }
      } else if (cached) {
        const std::string id = WordIdSql(t);
        cond = first ? StrFormat("C%d.WordID=%s", i, id.c_str())
                     : StrFormat(" AND C%d.FileID=C0.FileID AND C%d.WordID=%s", i, i, id.c_str());
      } else {
        cond = StrFormat("C%d.FileID=U.FileID AND C%d.WordID=%s", i, i, WordIdSql(t).c_str());
      }
    }
    const bool carriesAnd = cached && t.FtsAppID == -1 && t.wildcard == CSearchTerm::kNoWildcard;
    if (!first && !carriesAnd) where += " AND ";
    where += cond;
    where += "\r\n";
  }

  if (!a.pathFilter.empty()) {
    from += ",Path AS P ";
    where += " AND P.PathID=U.PathID AND " + a.dialect->BeginsWith("P.Path", a.pathFilter);
  }
  if (!a.nameClause.empty()) where += " AND U.UriExtText " + a.nameClause;

  if (distinct) columns += ')';
  std::string sql = columns + "\r\n" + from + "\r\n" + where + a.extraClause;
  if (sql.size() < 2 || sql.compare(sql.size() - 2, 2, "\r\n") != 0) sql += "\r\n";
  if (distinct) {
    std::string group = fileColumns;
    group.erase(std::remove(group.begin(), group.end(), ' '), group.end());
    sql += "GROUP BY " + group + "\r\n";
  }
  StrAppendFormat(sql, "LIMIT %d", rows);
  return sql;
}

std::string CSearchQuery::LeadingWildcardTable(const lwdb::SqlDialect& dialect, const CSearchTerm& t, int i) {
  std::string parts;
  for (char letter : t.planTables) {
    if (!parts.empty()) parts += " UNION ALL ";
    if (const std::string* ids = t.IdsFor(letter)) {
      StrAppendFormat(parts, "SELECT FileID,UseCt FROM FtsWordCount_%c WHERE WordID IN(%s)", letter, ids->c_str());
    } else {
      // Too many words for a list: they are matched by pattern.
      StrAppendFormat(parts, "SELECT P.FileID,P.UseCt FROM FtsWordCount_%c P, ftsWord W WHERE P.WordID=W.WordID AND W.WordText ",
                      letter);
      parts += dialect.CaseExactMatch(searchtext::ToLike(t.text));
    }
  }
  return StrFormat("(SELECT FileID,MAX(UseCt) AS UseCt FROM (%s) AS L%d GROUP BY FileID)", parts.c_str(), i);
}

std::string CSearchQuery::ComposeSearchSql(const WordSqlArgs& args, bool& distinct) const {
  distinct = false;
  if (leadingWildcardCt <= 0) return ComposeWordSql(args, distinct);
  const CSearchTerm* lead = LeadingWildcardTerm();
  if (!lead || lead->planTables.empty()) return {};
  // A server plans a statement per partition slowly; and the union by
  // letter below can follow only one leading wildcard (another one would be
  // read in the first one's partition alone). Then each leading wildcard
  // reads its partitions in one derived table with the best count per file
  // (the best sum of counts is the sum of the best counts, as each term's
  // rows of a file combine with every row of the others), and the statement
  // joins it once.
  if (!args.dialect->EmbeddedFile() || leadingWildcardCt > 1) {
    for (const auto& t : terms_)
      if (t->wildcard == CSearchTerm::kLeadingWildcard && t->text.size() > 1 && t->planTables.empty()) return {};
    WordSqlArgs one = args;
    one.leadingTables = true;
    return ComposeWordSql(one, distinct);
  }
  if (lead->planTables.size() == 1) {
    WordSqlArgs one = args;
    one.unionLetter = lead->planTables[0];
    return ComposeWordSql(one, distinct);
  }
  // Each letter's statement keeps its own row limit, so each becomes a
  // derived table of the UNION.
  std::string sql;
  int n = 0;
  for (char letter : lead->planTables) {
    WordSqlArgs one = args;
    one.unionLetter = letter;
    if (n > 0) sql += "\r\nUNION\r\n";
    StrAppendFormat(sql, "SELECT * FROM (%s) AS L%d", ComposeWordSql(one, distinct).c_str(), n);
    ++n;
  }
  return sql;
}
