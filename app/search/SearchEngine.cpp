// Compiling the search text and running the search statement.
#include "search/SearchEngine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "db/AdoDb.h"
#include "db/NameIndex.h"
#include "db/Schema.h"
#include "db/SqlHelper.h"
#include "text/Tokenizer.h"
#include "text/UnicodeWords.h"
#include "log/LogMgr.h"
#include "search/PhraseVerify.h"
#include "search/RankOrder.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/TextHelpers.h"

namespace {

constexpr const char* kBlanks = " \t\r\n";

void TrimLeft(std::string& s) { s.erase(0, std::min(s.size(), s.find_first_not_of(kBlanks))); }
void TrimRight(std::string& s) {
  const size_t end = s.find_last_not_of(kBlanks);
  s.erase(end == std::string::npos ? 0 : end + 1);
}
void Trim(std::string& s) { s = util::Trim(s); }

// The number at the start of a weight ("3" of "3x"): an optional sign and
// the digits after it; no digits read as 0. Saturates far outside the
// weights taken.
long long LeadingNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (v < 100000000000LL) v = v * 10 + (text[i] - '0');
  return negative ? -v : v;
}

// The name-only statement's columns.
constexpr const char* kNameColumns = "F.FileID,F.ModGen,F.UriExtText,F.PathID,F.SizeKB,F.Modified,ExternalID";

}  // namespace

CSearchEngine::CSearchEngine() : indexer_(std::make_unique<CFullTextIndexer>()) {}

CSearchEngine::~CSearchEngine() = default;

void CSearchEngine::SetDatabase(MAdoDb* db) {
  db_ = db;
  wordsLoaded_.clear();
  plans_.Attach(db);
  indexer_->Init(db, db ? db->GetLogMgr() : nullptr);
  FollowWordSplitting();
}

void CSearchEngine::FollowWordSplitting() {
  // The search text is split as the index's words were.
  if (!indexer_->UnicodeWords())
    unicode_.reset();
  else if (!unicode_)
    unicode_ = std::make_unique<CUnicodeWords>();
}

void CSearchEngine::IndexChanged() {
  wordIdsLoaded_ = false;
  wordsLoaded_.clear();
  plans_.IndexChanged();
  // The splitting may have been changed meanwhile, which empties the words.
  if (db_) {
    indexer_->ReloadUnicodeWords();
    FollowWordSplitting();
  }
}

int CSearchEngine::MsSinceCompileStart() const {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - compileStart_).count());
}

void CSearchEngine::DoAppLog(CLogMgr* log, const std::string& text) const {
  if (log && log->AppLogIsEnabled()) log->WriteAppLog(text);
}

// --- Compile ------------------------------------------------------------------------

void CSearchEngine::Compile(CSearchQuery& query, const std::string& searchText, bool diag,
                            std::string& description) {
  compileStart_ = Clock::now();
  query.Reset();
  if (!wordIdsLoaded_) LoadWordIds();
  noise_.LoadNoiseWords();
  // A server answers for all new words of the text at once.
  deferLookups_ = db_ && db_->IsMssql();
  pendingWords_.clear();

  // Chunks between double quotes; a chunk that began with a quote is a
  // phrase, kept whole for verification and tokenized like the rest.
  std::string omitted;
  std::string text = searchText;
  while (!text.empty()) {
    const bool phrase = text[0] == '"';
    const size_t quote = text.find('"', 1);
    std::string chunk;
    if (quote == std::string::npos) {
      chunk.swap(text);
    } else {
      chunk = text.substr(0, quote);
      text.erase(0, phrase ? quote + 1 : quote);
    }
    if (!chunk.empty()) {
      tokenize::LowerAscii(chunk);
      if (phrase) {
        chunk.erase(0, 1);
        Trim(chunk);
        // An empty pair of quotes asks for nothing.
        if (!chunk.empty()) query.caQuote.push_back(chunk);
      }
      TokenizeChunk(query, chunk, phrase, omitted);
    }
    TrimLeft(text);
  }
  deferLookups_ = false;
  // The words of a longer text are looked up now, so that the statement
  // joins their partitions by their ids and the server plans the join with
  // what it knows of each id; a lone word goes with the search.
  if (!pendingWords_.empty() && query.Terms().size() > 1) LookUpPendingWords(query, pendingWords_);
  pendingWords_.clear();
  query.RemoveLoneStars();
  // A text whose letters are all outside the word classes (every byte above
  // 0x7F separates words unless words of every language are on) leaves no
  // word: it finds nothing, rather than every file.
  query.nothingToFind = !query.HasTerms() && omitted.empty() &&
                        std::any_of(searchText.begin(), searchText.end(), [](char c) { return c & 0x80; });

  if (searchText.empty()) {
    description += "]";
    return;
  }
  bool first = true;
  for (const auto& term : query.Terms()) {
    if (!first) description += ", ";
    description += term->text;
    first = false;
  }
  TrimRight(omitted);
  if (!omitted.empty()) description += "], These common words were omitted [" + omitted;
  if (diag)
    StrAppendFormat(description, "], Compile_Duration=%d", MsSinceCompileStart());
  else
    description += "]";
}

void CSearchEngine::TokenizeChunk(CSearchQuery& query, std::string chunk, bool inPhrase, std::string& omitted) {
  if (unicode_ && std::any_of(chunk.begin(), chunk.end(), [](char c) { return c & 0x80; })) {
    TokenizeUnicodeChunk(query, chunk, inPhrase, omitted);
    return;
  }
  tokenize::NarrowApostrophes(chunk);
  tokenize::ForEachNameToken(chunk, [&](std::string_view token) { TokenizeToken(query, token, inPhrase, omitted); });
}

void CSearchEngine::TokenizeToken(CSearchQuery& query, std::string_view token, bool inPhrase,
                                   std::string& omitted) {
  if (token.size() == 1) {
    omitted += token;
    omitted += ' ';
    return;
  }
  std::string word(token);
  bool changed = false;
  if (!cleaner_.Clean2(changed, word, nullptr, true)) return;
  while (!cleaner_.BackIsClean_UISearch(word)) {
  }
  if (word.size() <= 1) return;
  std::string second;
  if (!cleaner_.TrimPeriods(word, second)) return;
  if (second.size() > 1) MakeTerm(query, second, inPhrase, omitted);
  MakeTerm(query, word, inPhrase, omitted);
}

// Search text holding non-ASCII letters, in an index of words of every
// language: tokens of ASCII go the byte way; the others are folded as the
// indexer folds them, a wildcard token whole, any other split into its
// words (or, in scripts without spaces, its pairs of characters, all of
// which a file must hold).
void CSearchEngine::TokenizeUnicodeChunk(CSearchQuery& query, const std::string& chunk, bool inPhrase,
                                          std::string& omitted) {
  size_t i = 0;
  const size_t n = chunk.size();
  while (i < n) {
    while (i < n && tokenize::IsAsciiNameSeparator(chunk[i])) ++i;
    const size_t start = i;
    bool high = false;
    for (; i < n && !tokenize::IsAsciiNameSeparator(chunk[i]); ++i) high |= (chunk[i] & 0x80) != 0;
    if (i == start) continue;
    const std::string_view token(chunk.data() + start, i - start);
    if (!high) {
      std::string ascii(token);
      tokenize::NarrowApostrophes(ascii);
      TokenizeToken(query, ascii, inPhrase, omitted);
    } else if (searchtext::HasWildcard(std::string(token))) {
      TokenizeToken(query, unicodewords::Fold(token), inPhrase, omitted);
    } else {
      for (const std::string& word : unicode_->SearchWords(token)) MakeTerm(query, word, inPhrase, omitted);
    }
  }
}

void CSearchEngine::MakeTerm(CSearchQuery& query, std::string word, bool inPhrase, std::string& omitted) {
  auto term = std::make_unique<CSearchTerm>();
  term->inPhrase = inPhrase;

  const size_t caret = word.find('^');
  if (caret != std::string::npos && caret + 1 < word.size()) {
    const long long weight = LeadingNumber(std::string_view(word).substr(caret + 1));
    if (weight >= 0 && weight <= kMaxWeight) term->weight = static_cast<int>(weight);
    word.erase(caret);
  }

  if (word.size() > 1 && word[0] == ':') {
    int id = 0;
    if (types_.GetTypeId(word, id)) {
      term->FtsAppID = id;
      query.fileTypeTerm = true;
    }
  }

  term->text = word;
  if (!searchtext::HasWildcard(word)) {
    if (word.size() < 2 || noise_.IsNoiseWord(word)) {
      omitted += word;
      omitted += ' ';
      return;
    }
    term->partition = schema::PartitionOf(word);
    term->WordID = WordIdOf(word);
  } else {
    term->WordID = -1;
    term->wildcard = CSearchTerm::WildcardKindOf(word);
    // A lone "*" is dropped after tokenizing; it needs no plan.
    if (word != "*" && !query.FindTerm(word)) plans_.PlanWord(*term);
  }

  const int kind = term->wildcard;
  const size_t before = query.Terms().size();
  query.AddTerm(std::move(term));
  // Counted only when the term was appended, so that the counters always
  // describe the terms held.
  if (query.Terms().size() > before && kind != CSearchTerm::kNoWildcard) {
    ++query.wildcardCt;
    if (kind == CSearchTerm::kLeadingWildcard) ++query.leadingWildcardCt;
  }
}

void CSearchEngine::LoadWordIds() {
  wordIds_.RemoveAll();
  if (db_) db_->m_arReader.SelectRows2(WordIdsSql(), wordIds_, kWordIdCacheSize);
  wordIdsLoaded_ = true;
}

int CSearchEngine::WordIdOf(const std::string& word) {
  int id = -1;
  if (wordIds_.Lookup(word, id)) return id;
  if (deferLookups_) {
    if (std::find(pendingWords_.begin(), pendingWords_.end(), word) == pendingWords_.end())
      pendingWords_.push_back(word);
    return CSearchTerm::kPendingWordId;
  }
  id = LookupWordId(word);
  wordIds_.SetAt(word, id);
  return id;
}

std::string CSearchEngine::LookupSql(const std::vector<std::string>& quotedWords) {
  std::string list;
  for (const std::string& word : quotedWords) list += (list.empty() ? "" : ",") + word;
  return "WITH w AS (SELECT WordID,WordText FROM FtsWord WHERE WordText IN(" + list +
         ")), kept AS (INSERT INTO FtsWordUsage(WordID,WordText) SELECT WordID,WordText FROM w "
         "ON CONFLICT DO NOTHING) SELECT WordID,WordText FROM w";
}

std::vector<std::string> CSearchEngine::PendingWords(const CSearchQuery& query) {
  std::vector<std::string> words;
  for (const auto& term : query.Terms())
    if (term->WordID == CSearchTerm::kPendingWordId) words.push_back(term->text);
  return words;
}

void CSearchEngine::TakeWordIds(MAdoRec& rs, const std::vector<std::string>& words, CSearchQuery& query) {
  for (const std::string& word : words) wordIds_.SetAt(word, -1);
  for (; !rs.IsEOF(); rs.GoNext()) wordIds_.SetAt(rs.Get_s(1), rs.Get_i(0, -1));
  for (const auto& term : query.Terms())
    if (term->WordID == CSearchTerm::kPendingWordId && !wordIds_.Lookup(term->text, term->WordID)) term->WordID = -1;
}

void CSearchEngine::LookUpPendingWords(CSearchQuery& query, const std::vector<std::string>& words) {
  // One statement looks the words up and remembers them for the next
  // engine. A database that refuses the insert (a role that may only
  // read) gets the words asked one by one.
  std::vector<std::string> marks(words.size(), "?");
  for (const std::string& word : words) db_->Prep_Set_s(kWordParamSize, word);
  MAdoRec rs;
  if (db_->OpenRec(LookupSql(marks), rs, Report::kSilent)) {
    TakeWordIds(rs, words, query);
    return;
  }
  for (const auto& term : query.Terms())
    if (term->WordID == CSearchTerm::kPendingWordId) term->WordID = WordIdOf(term->text);
}

int CSearchEngine::LookupWordId(const std::string& word) {
  if (!db_) return -1;
  int id = -1;
  if (db_->IsMssql()) {
    // A server is asked once: the id is looked up and remembered for the
    // next engine in one statement. A database that refuses the insert
    // (a role that may only read) is asked for the id alone, below.
    MAdoRec rs;
    db_->Prep_Set_s(kWordParamSize, word);
    if (db_->OpenRec("WITH w AS (SELECT WordID,WordText FROM FtsWord WHERE WordText=?), "
                     "kept AS (INSERT INTO FtsWordUsage(WordID,WordText) SELECT WordID,WordText FROM w "
                     "ON CONFLICT DO NOTHING) SELECT WordID FROM w",
                     rs, Report::kSilent))
      return rs.IsEOF() ? -1 : rs.Get_i(0, -1);
  }
  db_->Prep_Set_s(kWordParamSize, word);
  if (!db_->QueryOneInt("SELECT WordID FROM FtsWord WHERE WordText=?", id, Report::kSilent)) return -1;
  // Remembered for the next engine (unless the index is read-only here); a
  // word stored meanwhile by another process makes the insert fail, which
  // does no harm.
  if (db_->IsReadOnly()) return id;
  if (db_->IsMssql()) {
    db_->Prep_Set(id);
    db_->Prep_Set_s(kWordParamSize, word);
    db_->Exec_NoRowCt("INSERT INTO FtsWordUsage(WordID,WordText) VALUES(?,?)", Report::kSilent);
  } else {
    db_->Exec_NoRowCt(StrFormat("INSERT INTO FtsWordUsage(WordID,WordText) VALUES(%d,'%s')", id,
                                CSqlHelper::Escaped(word).c_str()),
                      Report::kSilent);
  }
  return id;
}

// --- QueryIndex ---------------------------------------------------------------------

int CSearchEngine::DoExtIdOf(const std::string& ext, bool diag, std::string* diagText) {
  // Extensions are stored in lower case; the pattern's may be typed in any.
  std::string key = ext;
  tokenize::LowerAscii(key);
  int id = -1;
  if (extIds_.Lookup(key, id)) return id;
  const Clock::time_point start = Clock::now();
  db_->Prep_Set_s(kExtParamSize, key);
  if (!db_->QueryOneInt("SELECT ExtID FROM Extension WHERE ExtText=?", id, Report::kSilent)) id = -1;
  if (diag && diagText)
    StrAppendFormat(*diagText, ", QueryExt_Dur=%d ",
                    static_cast<int>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
  if (id != -1) extIds_.SetAt(key, id);
  return id;
}

bool CSearchEngine::LoadPathCache() {
  return db_->m_arReader.SelectRowsEx2("SELECT Path,PathID FROM PATH", pathCache_, true);
}

util::Status CSearchEngine::OpenSearch(const std::string& sql, CSearchQuery& query, MAdoRec& rs, Report report) {
  const std::vector<std::string> words = PendingWords(query);
  std::vector<std::string> together;
  std::vector<MAdoRec*> sets;
  MAdoRec lookup, ahead;
  if (!words.empty()) {
    std::vector<std::string> quoted;
    for (const std::string& word : words) quoted.push_back(CSqlHelper::Quoted(word));
    together.push_back(LookupSql(quoted));
    sets.push_back(&lookup);
  }
  together.push_back(sql);
  sets.push_back(&rs);
  // A word searched before in this engine's life has its rows in the
  // cache already: reading them ahead again would only cost the server.
  std::string prefill;
  const bool oneWord = mode_ == kSearchCache && !distinct_ && query.Terms().size() == 1;
  if (oneWord && db_->Dialect().IsServer() && wordsLoaded_.insert(query.Terms()[0]->text).second &&
      MListCtrlDb2::PrefillSql(sql, kPrefillRows, prefill)) {
    together.push_back(prefill);
    sets.push_back(&ahead);
  }
  // A server gets even a lone statement as a message of its own, so that
  // the rows of the last search are freed while it works on this one.
  if (together.size() == 1)
    return db_->Dialect().IsServer() ? db_->OpenTogether(together, sets, report) : db_->Open(sql, rs, report);
  if (!db_->OpenTogether(together, sets, Report::kSilent).ok()) {
    // A role that may only read refuses to remember the words: the search
    // runs alone (it looks its words up itself), then the words are looked
    // up without being remembered.
    util::Status run = db_->Open(sql, rs, report);
    if (!words.empty()) LookUpPendingWords(query, words);
    return run;
  }
  if (!words.empty()) TakeWordIds(lookup, words, query);
  if (ahead.IsOpen() && !list_->TakeCacheRows(ahead))
    db_->AlwaysLog("CSearchEngine::OpenSearch, a Uri value read ahead is not a number: [" + prefill + "]");
  return util::Status::OK();
}

int CSearchEngine::QueryIndex(SearchRequest& req) { return RunQuery(req).ok() ? kSearchCompleted : kSearchFailed; }

util::Status CSearchEngine::RunQuery(SearchRequest& req) {
  CMapIntToInt ownRemoved;
  CMapIntToInt& removed = req.removedRows ? *req.removedRows : ownRemoved;
  removed.RemoveAll();
  if (req.extCounts) req.extCounts->RemoveAll();
  if (req.scores) req.scores->clear();
  req.allEqual = false;
  req.filtered = false;
  req.rowsRanked = -1;
  req.rankedByRelevance = false;
  mode_ = kSearchNoCache;
  distinct_ = false;
  rowsReturned_ = 0;
  if (!req.log || !list_ || !db_ || !req.query || !req.rs) return util::Status::InvalidArgument("");
  CSearchQuery& query = *req.query;
  CLogMgr* log = req.log;
  std::string ownDiag;
  std::string& diagText = req.diagText ? *req.diagText : ownDiag;

  list_->DeleteAllItems();
  results_.Clear();
  noise_.LoadNoiseWords();
  if (query.nothingToFind) {
    FinishTiming(req);
    return util::Status::OK();
  }

  // One statement joins one table per word: a search of more words than
  // the database can join is refused with the limit, not run into an
  // engine error.
  if (!query.FitJoinLimit()) {
    return util::Status::InvalidArgument(StrFormat(
        "The search has too many words (%d): one search can look for at most %d plain words, fewer with "
        "wildcards.",
        static_cast<int>(query.Terms().size()), CSearchQuery::kMaxJoinTables - 2));
  }

  // Folder filter: a prefix of the folder's path, literal but for the typed
  // wildcards "*" and "?"; the text is quoted where it goes into a statement.
  std::string pathLike = req.pathFilter, pattern = req.namePattern;
  Trim(pathLike);
  Trim(pattern);
  const lwdb::SqlDialect& dialect = db_->Dialect();
  std::string pathCondition;
  if (!pathLike.empty()) pathCondition = " AND " + dialect.BeginsWith("P.Path", pathLike) + " ";

  // Filter lists: a domain's extensions, or the file-name pattern expanded
  // to FileIDs (or to its extension) through the plans.
  std::string extList, fileIdList, extCondition;
  bool nameHandled = false;
  const bool hasDomain = req.domain && !req.domain->empty();
  if (hasDomain) {
    CSqlHelper::GenInClause(*req.domain, extList);
  } else if (req.srchCache) {
    std::string ext;
    if (pattern.size() > 2 && CFileHelper::GetExtension(pattern, ext) && CFileHelper::MakeLegalFilename(ext) == ext) {
      const int extId = DoExtIdOf(ext, req.diag, &diagText);
      nameHandled = true;
      fileIdList = plans_.PlanFileName(pattern, extId);
      if (!fileIdList.empty()) {
        pattern.clear();
        extList.clear();
      } else if ((pattern[0] == '*' && pattern[1] == '.' && pattern.rfind('.') == 1) ||
                 (pattern[0] == '.' && pattern.rfind('.') == 0)) {
        extList = std::to_string(extId);
        pattern.clear();
      } else {
        extCondition = StrFormat("AND F.ExtID=%d", extId);
      }
    }
    if (!nameHandled && !pattern.empty()) {
      fileIdList = plans_.PlanFileName(pattern, -1);
      if (!fileIdList.empty()) {
        nameHandled = true;
        pattern.clear();
        extList.clear();
      }
    }
  }

  // Name conditions.
  std::string nameFilter, nameClause, extraClause;
  if (!extList.empty()) {
    nameFilter = StrFormat("F.ExtID IN(%s) %s", extList.c_str(), pathCondition.c_str());
    extraClause = StrFormat(" AND U.ExtID IN(%s) ", extList.c_str());
  } else if (!pattern.empty()) {
    nameClause = searchsql::NameMatch(dialect, pattern) + " ";
    nameFilter = StrFormat("F.UriExtText %s %s %s", nameClause.c_str(), pathCondition.c_str(), extCondition.c_str());
    // Too many files for a list: the trigram index of the names narrows
    // the rows that the pattern is tried on (the server's serves ILIKE).
    if (!dialect.IndexesNamePatterns() && plans_.NameTrigrams()) {
      const std::string trigrams = nameindex::FileIdFilter("F.FileID", pattern);
      if (!trigrams.empty()) {
        nameFilter += " AND " + trigrams;
        extraClause = " AND " + nameindex::FileIdFilter("U.FileID", pattern) + " ";
      }
    }
  } else if (!fileIdList.empty()) {
    nameFilter = StrFormat("F.FileID IN(%s) %s", fileIdList.c_str(), pathCondition.c_str());
    extraClause = StrFormat(" AND U.FileID IN(%s) ", fileIdList.c_str());
  }

  // The cached mode returns FileIDs and scores of one word search with no
  // other filter; the list fetches the rest.
  bool leading = false;
  for (const auto& t : query.Terms()) leading = leading || t->wildcard == CSearchTerm::kLeadingWildcard;
  if (req.srchCache && !req.oneShot && query.HasTerms() && pathCondition.empty() && pattern.empty() && !nameHandled && !hasDomain &&
      !leading && !query.fileTypeTerm)
    mode_ = kSearchCache;

  std::string sql;
  if (query.HasTerms()) {
    WordSqlArgs args;
    args.dialect = &dialect;
    args.mode = mode_;
    args.maxRows = req.maxRows;
    args.pathFilter = pathLike;
    args.nameClause = nameClause;
    args.extraClause = extraClause;
    args.wordIndexes = plans_.WordIndexesWithCounts();
    sql = query.ComposeSearchSql(args, distinct_);
    if (sql.empty()) {  // a leading wildcard that matches no word
      FinishTiming(req);
      return util::Status::OK();
    }
  } else if (pathCondition.empty()) {
    sql = StrFormat("SELECT %s FROM Uri AS F %s LIMIT %d", kNameColumns,
                    nameFilter.empty() ? "" : ("WHERE " + nameFilter).c_str(), req.maxRows);
  } else {
    sql = StrFormat("SELECT %s FROM Uri AS F,Path AS P WHERE P.PathID=F.PathID %s%s LIMIT %d", kNameColumns,
                    nameFilter.empty() ? "" : ("AND " + nameFilter).c_str(), pathCondition.c_str(), req.maxRows);
  }

  // A window or prompt searches many times: it reads every folder once, and
  // the rows of each search find theirs in the cache. A one-shot search reads
  // only the folders of the rows it loads.
  if (!req.oneShot && pathCache_.IsEmpty() && !LoadPathCache()) return util::Status::DbError("");
  if (req.diag) diagText += ", sSql=[\r\n" + sql + "]";
  if (req.sql) *req.sql = sql;
  // The statement and the diagnostics box are for those who asked for
  // diagnostics; everybody gets the engine's words.
  if (util::Status run = OpenSearch(sql, query, *req.rs, req.diag ? Report::kShow : Report::kSilent); !run.ok())
    return util::Status(run.code(), "The search could not be run: " + run.message());
  if (!req.rs->IsEOF()) {
    list_->Set_ItemData_Col0(true);
    list_->Setup_Lookwise_Engine(mode_);
    list_->Set_ReuseScores(false);
    // Only the best rows are shown: the rows are ranked as they are read
    // once, and only those shown are loaded; with a phrase every row is
    // loaded in ranked order, to be checked from the best on below.
    if (req.oneShot && req.keepRows > 0 && mode_ == kSearchNoCache) {
      const bool phrases = !query.caQuote.empty();
      eResultSort order = eResultSort::kByLocation;
      int ranked = 0;
      if (!list_->LoadBestRows({.distinct = distinct_,
                                .extCounts = req.extCounts,
                                .removedRows = &removed,
                                .scores = req.scores,
                                .pathCache = &pathCache_,
                                .db = db_,
                                .rs = req.rs,
                                .sql = &sql,
                                .hasTerms = query.HasTerms(),
                                .allEqual = &req.allEqual,
                                .filtered = &req.filtered},
                               phrases ? INT_MAX : req.keepRows, &ranked, &order))
        return util::Status::DbError("");
      if (!phrases) {
        req.rowsRanked = ranked;
        req.rankedByRelevance = order == eResultSort::kByRelevance;
      }
    } else if (!list_->LoadAdoRecord_LookwiseResults({.distinct = distinct_,
                                               .extCounts = req.extCounts,
                                               .removedRows = &removed,
                                               .scores = req.scores,
                                               .pathCache = &pathCache_,
                                               .pathsPreloaded = !req.oneShot,
                                               .db = db_,
                                               .rs = req.rs,
                                               .sql = &sql,
                                               .hasTerms = query.HasTerms(),
                                               .cached = mode_ == kSearchCache,
                                               .diag = &diagText,
                                               .diagOn = req.diag,
                                               .allEqual = &req.allEqual,
                                               .filtered = &req.filtered})) {
      return util::Status::DbError("");
    }

    if (!query.caQuote.empty()) {
      DoAppLog(log, StrFormat("QueryIndex, _DelNonMatchQuotes(Query.caQuote), nQuotes=%d",
                             static_cast<int>(query.caQuote.size())));
      bool removedAny = false;
      if (req.keepRows > 0 && results_.Count() > req.keepRows) {
        // Only the best rows are shown: they are verified in their ranked
        // order until enough of them passed.
        ApplyResultOrder(results_);
        CTextFileSearch reader;
        removedAny = DelNonMatchQuotesFirst(results_, removed, log, query.caQuote, req.keepRows, GetIndexer(), reader);
      } else {
        removedAny = _DelNonMatchQuotes(removed, log, query.caQuote);
      }
      if (removedAny) {
        if (req.extCounts) results_.CountExtensions(*req.extCounts);
        list_->ShowResults();
      }
    }
  }
  FinishTiming(req);
  return util::Status::OK();
}

void CSearchEngine::FinishTiming(SearchRequest& req) {
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - compileStart_).count();
  bool clamped = false;
  if (!(ms > 0.0)) {
    DoAppLog(req.log, "QueryIndex, results.dTotalMsec <= 0.0");
    ms = 1;
    clamped = true;
  }
  dTotalMsec_ = ms;
  filesSearched_ = req.filesInIndex;
  double perSec = filesSearched_ / ms * 1000;
  if (clamped) perSec *= 2;
  DoAppLog(req.log, "QueryIndex, double dFilesPerSec, after");
  DoAppLog(req.log, StrFormat("QueryIndex, m_formatNumeric.Format_d(dFilesPerSec, 0),  dFilesPerSec=%0.6f", perSec));
  filesPerSec_ = CFormatNumeric::Format_d(perSec, 0);
  seconds_ = ms * 0.001;
  rowsReturned_ = req.rowsRanked >= 0 ? req.rowsRanked : list_ ? list_->GetItemCount() : 0;
}
