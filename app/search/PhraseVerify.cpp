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

// The row's recordset position, which is what a reload filters by.
void RemoveRow(CSearchResults& results, CMapIntToInt& removedRows, int row) {
  const int ordinal = results.Row(row).Ordinal;
  const int key = ordinal >= 0 ? ordinal : row;
  removedRows.SetAt(key, key);
  results.Remove(row);
}

}  // namespace

bool PhraseAtFirstOccurrence(const std::string& text, const std::string& phrase) {
  const size_t at = text.find(phrase);
  if (at == std::string::npos) return false;
  const size_t after = at + phrase.size();
  return after >= text.size() || IsBlank(text[after]);
}

bool _DelNonMatchQuotes(CSearchResults& results, CMapIntToInt& removedRows, CLogMgr* log,
                        const std::vector<std::string>& phrases, CFullTextIndexer& indexer,
                        CTextFileSearch& textReader, const PhraseProgressOptions& progress) {
  const int n = results.Count();
  AppLog(log, StrFormat("_DelNonMatchQuotes, nItemCt=%d", n));
  if (phrases.empty()) return false;
  // An index of words of every language compares folded text without
  // accents, read through the readers also for plain text files.
  const bool unicode = indexer.UnicodeWords();
  std::vector<std::string> foldedPhrases;
  if (unicode)
    for (const std::string& p : phrases) foldedPhrases.push_back(unicodewords::FoldWithoutAccents(p));
  const std::vector<std::string>& wanted = unicode ? foldedPhrases : phrases;

  // The window's start-up handshake costs about a tenth of a second, more
  // than checking thousands of rows: it is opened only where it can be seen
  // (a terminal to draw on, or a caller that watches it).
  std::unique_ptr<CDlgProgress> prog;
  if (n > kDeepSearchQuietRows && (progress.hook || ProgressRenderer(progress.output).Enabled())) {
    prog = std::make_unique<CDlgProgress>();
    prog->SetOutput(progress.output);
    if (progress.hook) prog->SetDialogHook(progress.hook);
    prog->PreInit(0x00FFFFFF, 0x00C0C0C0, 0x00000000, 0x00FF0000, 0x00000000);
    if (prog->Init({.ellipsisPaths = true})) {
      prog->DisplayNoLatency(pmTitle, kDeepSearchTitle);
    } else {
      prog.reset();  // verify without a window rather than not at all
    }
  }

  int shortest = INT32_MAX;
  int longest = 0;
  for (const std::string& p : phrases) {
    shortest = std::min(shortest, static_cast<int>(p.size()));
    longest = std::max(longest, static_cast<int>(p.size()));
  }

  bool removed = false;
  int done = 0;
  FtsLoad load;
  for (int row = n - 1; row >= 0; --row, ++done) {
    const SearchResultRow& result = results.Row(row);
    const std::string name = result.Name;
    std::string path = result.Folder;
    const int externalId = result.ExternalID;
    const int sizeKb = static_cast<int>(std::min<int64_t>(result.SizeKB, INT32_MAX));
    CFileHelper::EnsureTrailingBackSlash(path);
    path += name;

    if (prog) {
      prog->Display(path);
      if (prog->CanceledByUser()) {
        AppLog(log, "_DelNonMatchQuotes, Canceled by User!");
        for (int r = row; r >= 0; --r) RemoveRow(results, removedRows, r);
        removed = true;
        prog->Stop(esFailed, "", true);
        return removed;
      }
      prog->PercentComplete(static_cast<int>(static_cast<double>(done) / n * 100.0));
    }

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
    if (!CFileHelper::DoesFileExist(filePath)) {
      RemoveRow(results, removedRows, row);
      removed = true;
      continue;
    }
    if (loader == FTI_ASCII && !unicode) {
      if (!textReader.Open_SearchFile(shortest, longest, path, phrases)) {
        RemoveRow(results, removedRows, row);
        removed = true;
      }
      continue;
    }

    AppLog(log, "_DelNonMatchQuotes, unicode!");
    const bool allInPath = std::all_of(wanted.begin(), wanted.end(),
                                       [&](const std::string& p) { return lowerPath.find(p) != std::string::npos; });
    if (allInPath) continue;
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

    bool all = true;
    for (const std::string& p : wanted) {
      if (lowerPath.find(p) != std::string::npos) continue;
      // A phrase ending in a script written without spaces has no blank
      // to end on.
      const bool found = unicode && unicodewords::EndsUnspaced(p) ? text.find(p) != std::string::npos
                                                                   : PhraseAtFirstOccurrence(text, p);
      if (!found) {
        AppLog(log, StrFormat("_DelNonMatchQuotes, DeleteItem, nRow=%d", row));
        RemoveRow(results, removedRows, row);
        removed = true;
        all = false;
        break;
      }
    }
    if (all) AppLog(log, "_DelNonMatchQuotes, (bFoundAllQuotes)");
  }
  if (prog) prog->Stop(esSucceeded, "", true);
  return removed;
}

bool CSearchEngine::_DelNonMatchQuotes(CMapIntToInt& removedRows, CLogMgr* log,
                                       const std::vector<std::string>& phrases) {
  CTextFileSearch reader;
  return ::_DelNonMatchQuotes(results_, removedRows, log, phrases, GetIndexer(), reader);
}
