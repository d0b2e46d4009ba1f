// Phrase verification of the listed files.
#include "search/PhraseVerify.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "fulltext/FullTextIndexer.h"
#include "readers/TextSniff.h"
#include "text/Tokenizer.h"
#include "text/UnicodeBlanks.h"
#include "text/UnicodeWords.h"
#include "log/LogMgr.h"
#include "progress/ProgressRenderer.h"
#include "search/SearchEngine.h"
#include "util/FileHelper.h"
#include "util/Format.h"

namespace {

void AppLog(CLogMgr* log, const std::string& text) {
  if (log && log->AppLogIsEnabled()) log->WriteAppLog(text);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

bool PhraseAtFirstOccurrence(const std::string& text, const std::string& phrase) {
  const size_t at = text.find(phrase);
  if (at == std::string::npos) return false;
  const size_t after = at + phrase.size();
  return after >= text.size() || IsBlank(text[after]);
}

namespace {

// What every row of one verification shares.
struct PhraseCheck {
  const std::vector<std::string>& phrases;  // lower case
  std::vector<std::string> folded;          // without accents, with Unicode words
  bool unicode = false;
  int shortest = INT32_MAX;
  int longest = 0;
  CFullTextIndexer& indexer;
  CTextFileSearch& textReader;
  CLogMgr* log = nullptr;
  FtsLoad load;

  PhraseCheck(const std::vector<std::string>& p, CFullTextIndexer& ix, CTextFileSearch& reader, CLogMgr* l)
      : phrases(p), unicode(ix.UnicodeWords()), indexer(ix), textReader(reader), log(l) {
    // An index of words of every language compares folded text without
    // accents, read through the readers also for plain text files.
    if (unicode)
      for (const std::string& phrase : phrases) folded.push_back(unicodewords::FoldWithoutAccents(phrase));
    for (const std::string& phrase : phrases) {
      shortest = std::min(shortest, static_cast<int>(phrase.size()));
      longest = std::max(longest, static_cast<int>(phrase.size()));
    }
  }
  const std::vector<std::string>& Wanted() const { return unicode ? folded : phrases; }

  // True when the file of `result` (list row `row`) holds every phrase.
  bool Holds(const SearchResultRow& result, int row);
};

bool PhraseCheck::Holds(const SearchResultRow& result, int row) {
  const std::string& name = result.Name;
  std::string path = result.Folder;
  const int externalId = result.ExternalID;
  const int sizeKb = static_cast<int>(std::min<int64_t>(result.SizeKB, INT32_MAX));
  CFileHelper::EnsureTrailingBackSlash(path);
  path += name;

  // Compared in lower case; opened as it is.
  std::string lowerPath = path;
  tokenize::LowerAscii(lowerPath);
  if (unicode) lowerPath = unicodewords::FoldWithoutAccents(lowerPath);
  const std::string ext = MListCtrlDb2::ExtensionOf(name);
  int loader = indexer.DetermineLoader(ext);
  // A file of no type was indexed as text when its first bytes are text.
  if (loader == FTI_NONE && fulltext::FileLooksLikeText(path)) loader = FTI_ASCII;
  // A message of an Outlook data file is listed under a stored name that
  // ends in "> " and the data file's name; its text is the message's own.
  std::string filePath = path;
  int message = -1;
  if (loader == FTI_PST && externalId > 0) {
    const size_t gt = name.rfind("> ");
    if (gt != std::string::npos) {
      filePath = path.substr(0, path.size() - name.size()) + name.substr(gt + 2);
      message = externalId;
    }
  }
  if (!CFileHelper::DoesFileExist(filePath)) return false;
  if (loader == FTI_ASCII && !unicode) return textReader.Open_SearchFile(shortest, longest, path, phrases);

  AppLog(log, "_DelNonMatchQuotes, unicode!");
  const std::vector<std::string>& wanted = Wanted();
  const bool allInPath = std::all_of(wanted.begin(), wanted.end(),
                                     [&](const std::string& p) { return lowerPath.find(p) != std::string::npos; });
  if (allInPath) return true;
  AppLog(log, "_DelNonMatchQuotes, (!bFound)");
  const int capacity = CFullTextIndexer::EstimateUniqueWordsInFile(sizeKb, loader);
  AppLog(log, "_DelNonMatchQuotes, LoadAndTokenize, sPathFile=" + filePath);
  load.kind = loader;
  load.path = filePath;
  load.ext = ext;
  load.words = nullptr;
  load.display = nullptr;
  load.hashSize = capacity;
  load.file = nullptr;
  load.buffer = nullptr;
  load.filesInserted = nullptr;
  load.mode = message;  // -1: the whole file, read without indexing it
  load.partialState = FLT_NO_NOTE;
  indexer.LoadAndTokenize(load);
  AppLog(log, "_DelNonMatchQuotes, LoadAndTokenize, Done!");
  std::string& text = load.text.str();
  if (!load.opened) text.clear();
  if (load.text.ValidLength() >= 0 && static_cast<size_t>(load.text.ValidLength()) < text.size())
    text.resize(static_cast<size_t>(load.text.ValidLength()));
  tokenize::LowerAscii(text);
  fulltext::UnicodeBlanksToSpace(text);
  if (unicode) text = unicodewords::FoldWithoutAccents(text);

  for (const std::string& p : wanted) {
    if (lowerPath.find(p) != std::string::npos) continue;
    // A phrase ending in a script written without spaces has no blank
    // to end on.
    const bool found = unicode && unicodewords::EndsUnspaced(p) ? text.find(p) != std::string::npos
                                                                 : PhraseAtFirstOccurrence(text, p);
    if (!found) {
      AppLog(log, StrFormat("_DelNonMatchQuotes, DeleteItem, nRow=%d", row));
      return false;
    }
  }
  AppLog(log, "_DelNonMatchQuotes, (bFoundAllQuotes)");
  return true;
}

// The progress window of a verification of `rows` rows, or null where it
// would not be seen.
std::unique_ptr<CDlgProgress> OpenProgress(int rows, const PhraseProgressOptions& progress) {
  // The window's start-up handshake costs about a tenth of a second, more
  // than checking thousands of rows: it is opened only where it can be seen
  // (a terminal to draw on, or a caller that watches it).
  if (rows <= kDeepSearchQuietRows || !(progress.hook || ProgressRenderer(progress.output).Enabled())) return nullptr;
  auto prog = std::make_unique<CDlgProgress>();
  prog->SetOutput(progress.output);
  if (progress.hook) prog->SetDialogHook(progress.hook);
  prog->PreInit(0x00FFFFFF, 0x00C0C0C0, 0x00000000, 0x00FF0000, 0x00000000);
  if (!prog->Init({.ellipsisPaths = true})) return nullptr;  // verify without a window rather than not at all
  prog->DisplayNoLatency(pmTitle, kDeepSearchTitle);
  return prog;
}

// Takes the marked rows out of `results` in one pass (erasing them one by
// one would move the rows after each of them again), recording each by its
// recordset position.
bool RemoveMarkedRows(CSearchResults& results, CMapIntToInt& removedRows, const std::vector<char>& drop) {
  if (std::find(drop.begin(), drop.end(), 1) == drop.end()) return false;
  std::vector<SearchResultRow> kept;
  kept.reserve(static_cast<size_t>(results.Count()));
  for (int row = 0; row < results.Count(); ++row) {
    SearchResultRow& r = results.Row(row);
    if (!drop[static_cast<size_t>(row)]) {
      kept.push_back(std::move(r));
      continue;
    }
    const int key = r.Ordinal >= 0 ? r.Ordinal : row;
    removedRows.SetAt(key, key);
  }
  results.Clear();
  results.Reserve(static_cast<int>(kept.size()));
  for (SearchResultRow& r : kept) results.Append(std::move(r));
  return true;
}

// Shows the path of the row being verified; true when the user canceled.
bool CanceledAt(CDlgProgress* prog, CLogMgr* log, const SearchResultRow& result, int done, int n) {
  if (!prog) return false;
  std::string path = result.Folder;
  CFileHelper::EnsureTrailingBackSlash(path);
  prog->Display(path + result.Name);
  if (prog->CanceledByUser()) {
    AppLog(log, "_DelNonMatchQuotes, Canceled by User!");
    prog->Stop(esFailed, "", true);
    return true;
  }
  prog->PercentComplete(static_cast<int>(static_cast<double>(done) / n * 100.0));
  return false;
}

}  // namespace

bool _DelNonMatchQuotes(CSearchResults& results, CMapIntToInt& removedRows, CLogMgr* log,
                        const std::vector<std::string>& phrases, CFullTextIndexer& indexer,
                        CTextFileSearch& textReader, const PhraseProgressOptions& progress) {
  const int n = results.Count();
  AppLog(log, StrFormat("_DelNonMatchQuotes, nItemCt=%d", n));
  if (phrases.empty()) return false;
  PhraseCheck check(phrases, indexer, textReader, log);
  std::unique_ptr<CDlgProgress> prog = OpenProgress(n, progress);
  std::vector<char> drop(static_cast<size_t>(n), 0);
  int done = 0;
  for (int row = n - 1; row >= 0; --row, ++done) {
    if (CanceledAt(prog.get(), log, results.Row(row), done, n)) {
      std::fill(drop.begin(), drop.begin() + row + 1, 1);
      return RemoveMarkedRows(results, removedRows, drop);
    }
    if (!check.Holds(results.Row(row), row)) drop[static_cast<size_t>(row)] = 1;
  }
  if (prog) prog->Stop(esSucceeded, "", true);
  return RemoveMarkedRows(results, removedRows, drop);
}

bool DelNonMatchQuotesFirst(CSearchResults& results, CMapIntToInt& removedRows, CLogMgr* log,
                            const std::vector<std::string>& phrases, int wanted, CFullTextIndexer& indexer,
                            CTextFileSearch& textReader, const PhraseProgressOptions& progress) {
  const int n = results.Count();
  AppLog(log, StrFormat("_DelNonMatchQuotes, nItemCt=%d, wanted=%d", n, wanted));
  if (phrases.empty()) return false;
  PhraseCheck check(phrases, indexer, textReader, log);
  std::unique_ptr<CDlgProgress> prog = OpenProgress(n, progress);
  std::vector<char> drop(static_cast<size_t>(n), 0);
  int passed = 0;
  for (int row = 0; row < n && passed < wanted; ++row) {
    if (CanceledAt(prog.get(), log, results.Row(row), row, n)) {
      std::fill(drop.begin() + row, drop.end(), 1);
      return RemoveMarkedRows(results, removedRows, drop);
    }
    if (check.Holds(results.Row(row), row))
      ++passed;
    else
      drop[static_cast<size_t>(row)] = 1;
  }
  if (prog) prog->Stop(esSucceeded, "", true);
  return RemoveMarkedRows(results, removedRows, drop);
}

bool CSearchEngine::_DelNonMatchQuotes(CMapIntToInt& removedRows, CLogMgr* log,
                                       const std::vector<std::string>& phrases) {
  CTextFileSearch reader;
  return ::_DelNonMatchQuotes(results_, removedRows, log, phrases, GetIndexer(), reader);
}
