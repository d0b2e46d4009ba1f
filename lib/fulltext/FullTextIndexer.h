// CFullTextIndexer turns one file into rows of the index: a Uri row for the
// file and one (WordID, FileID, UseCt) row per distinct word, in the
// word-count partition of the word's first character.
//
// Per file: the name and folder words are counted, the text is read by the
// reader of the file's kind (FileLoad) and tokenized (FileTokenize), and the
// counts are cleaned and written (WriteWordCounts). A changed file is written
// by difference against its stored counts (CacheWordsForFile): one UPDATE
// per changed count, one DELETE per vanished word, and new rows only for new
// words. New rows and the walker's Uri updates go through the deferred
// writer (CFullTextIo), which batches them.
//
// Readers. Kinds 100 (text), 400 and 401 (binary strings), 700 (filter
// programs, and the built-in HTML and XML filters), 800-803 (zip packaged;
// a .gz of kind 801 is read as the file inside) and 1000 (PDF) are read by
// the readers of this folder. Every other kind is read by a reader
// plugged in with SetReader (FtsReader, keyed by FtsAppID); the readers that
// live in files of their own are plugged in by InstallReaders
// (FullTextReaders.cpp). A kind without a reader reads as not opened, so its
// files keep their name and path words and get ":noopen".
//
// The container reader of kind 1100 (Outlook data files) is such a reader.
// When indexing (FtsLoad::mode -1) it stores every message as a Uri row of
// its own: per message it fills a word map, calls FileTokenize (kind 1100)
// and WriteWordCounts with a CFileInfo whose ExternalID is the message id
// (InsertFile takes the stored name), marks unchanged messages as seen in
// FtsLoad::buffer, and bumps *FtsLoad::filesInserted through
// WriteWordCounts. In display mode (mode = a message id) it puts that
// message's text in FtsLoad::text.
//
// One indexer serves one thread; nothing here is locked.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/AdoRec.h"
#include "readers/BinaryStrings.h"
#include "fulltext/FileObject.h"
#include "readers/FilterReader.h"
#include "fulltext/FullTextIo.h"
#include "fulltext/WordIdCache.h"
#include "readers/FullTextTypes.h"
#include "readers/MarkupText.h"
#include "text/NoiseWords.h"
#include "progress/ProgressMath.h"
#include "readers/PdfReader.h"
#include "text/String2.h"
#include "readers/TextFileRead.h"
#include "text/Tokenizer.h"
#include "readers/ZipReaders.h"
#include "util/Maps.h"
#include "util/Status.h"

class CDlgProgress;
class CFileInfoBuffer;
class CFullTextIndexer;
class CLogMgr;
class MAdoDb;

// One read of a file: what FileLoad is asked (in) and what the reader gives
// back (out). The indexer keeps one and reuses its buffers file after file.
struct FtsLoad {
  // --- in ---
  int kind = FTI_NONE;                 // the reader kind (FtsAppID)
  std::string path;                    // full path
  std::string ext;                     // extension with its period
  CMapStrToInt* words = nullptr;       // counting: receives the status terms
  std::string* display = nullptr;      // display: receives the text
  int hashSize = -1;                   // size of the word map, -1 unknown
  CFileObject* file = nullptr;         // the file being indexed (may be null)
  CFileInfoBuffer* buffer = nullptr;   // stored rows of its folder (may be null)
  int* filesInserted = nullptr;        // counter of new Uri rows (may be null)
  int mode = -1;                       // -1 indexing; a container item's id to show
  // --- in and out ---
  int partialState = FLT_NO_NOTE;      // FileLoadText
  // --- out ---
  CString2 text;                       // the text read
  util::Status status;                 // why the reader did not read the file
  std::string note;                    // partial-load note
  bool opened = false;                 // the reader read the file
  bool crIsWord = false;               // binary kinds: carriage return joins words
  int encoding = TE_ASCII;             // text files: TEXTENCODING

  // Empties the outputs; buffers keep their capacity.
  void ResetOut();
  bool Counting() const { return words != nullptr; }
};

// A reader for one kind: reads load.path into load.text (or, for containers,
// indexes the items itself), sets load.opened and, when not opened,
// load.status. Returns false only when the user canceled.
using FtsReader = std::function<bool(CFullTextIndexer& indexer, FtsLoad& load)>;

class CFullTextIndexer {
 public:
  static constexpr int kStoredCountsSize = 3203;
  static constexpr int kMaxUseCt = 32767;
  // Characters read from a text file, and kept from a binary file, when the
  // caller accepts a partial-load note.
  static constexpr int64_t kTextCharLimit = 2097152;
  static constexpr int64_t kBinaryCharLimit = 1048576;
  static constexpr int kPollMs = progress::kTickMs;  // progress and cancel checks
  static constexpr int kPumpMs = 123;  // message pumping while reconciling
  // Capacity of the reused text buffer kept between files.
  static constexpr size_t kKeptTextBytes = 16u << 20;

  CFullTextIndexer();
  ~CFullTextIndexer();
  CFullTextIndexer(const CFullTextIndexer&) = delete;
  CFullTextIndexer& operator=(const CFullTextIndexer&) = delete;

  // --- Set-up ---------------------------------------------------------------
  // The database, and the log unless `log` is null. The deferred writer gets
  // both as well.
  void Init(MAdoDb* db, CLogMgr* log);
  // Progress text and cancel checks; null detaches.
  void AttachProgMgr(CDlgProgress* prog) { prog_ = prog; }
  void SetAppName(const std::string& name) { appName_ = name; }
  const std::string& GetAppName() const { return appName_; }
  MAdoDb* GetDb() const { return db_; }
  // Whether the index's words are words of every language (read by Init).
  bool UnicodeWords() const { return tokenizer_.UnicodeWords(); }
  // Reads that setting again, for a process that outlives a change of it
  // made elsewhere. The word ids kept from before are dropped either way:
  // a change empties the index's words, so a kept id may name another word
  // by now. True when the splitting changed.
  bool ReloadUnicodeWords();
  CLogMgr* GetLog() const { return log_; }
  CDlgProgress* GetProgMgr() const { return prog_; }

  void PrepareReindex(bool completeReindex, bool logErrors) {
    completeReindex_ = completeReindex;
    logErrors_ = logErrors;
  }
  bool IsCompleteReindexMode() const { return completeReindex_; }
  bool IsErrorLogging() const { return logErrors_; }
  // Flags the walker sets and reads: debug lines naming each file, and the
  // names-only (fast) mode.
  void SetDebugFileNames(bool on) { debugFileNames_ = on; }
  bool IsDebugFileNames() const { return debugFileNames_; }
  void SetNamesOnly(bool on) { namesOnly_ = on; }
  bool IsNamesOnly() const { return namesOnly_; }

  // Extension -> FtsAppID of "SELECT ExtText,FtsAppID FROM Extension WHERE
  // FtsAppID>0", loaded once (again when forced).
  bool BufferFileTypes(bool force);
  static const char* FileTypesSql() { return "SELECT ExtText,FtsAppID FROM Extension WHERE FtsAppID>0"; }
  // FtsAppID of an extension (any case), 0 when unknown.
  int DetermineLoader(const std::string& ext);
  // Extension -> (FtsMaxSizeKb, FtsAppID) of the full-text extensions
  // (FtsExt), loaded once (emptied and loaded again when forced); then the
  // stored-count query is built.
  bool BufferFullTextExts(bool force);
  // FtsAppID of a full-text extension and its size limit in KB; both 0 when
  // the extension's text is not indexed.
  int GetFtsAppId(const std::string& ext, int& maxSizeKb) const;
  // Fills the noise-word set; false when it was already filled.
  bool BufferNoiseWords();
  // Hash size of a file's word map from its size and kind.
  static int EstimateUniqueWordsInFile(int sizeKb, int kind);

  // The reader of a kind other than the built-in ones (null removes it).
  void SetReader(int kind, FtsReader reader);
  bool HasReader(int kind) const;

  // --- Per file ---------------------------------------------------------------
  // Indexes one file: name and path words, ":toobig" when `tooBig`, its text
  // by kind, then the counts (inserting the Uri row of a new file). Returns
  // false only when the user canceled; nothing of the file is written then.
  // `opened` tells whether the reader read the file.
  bool FullTextIndex(CFileObject& file, CFileInfo& info, int& filesInserted, CFileInfoBuffer* buffer,
                     bool& opened, bool tooBig);
  // Loads the stored counts of a changed file that has a Uri row; the next
  // WriteWordCounts for that FileID writes by difference.
  bool CacheWordsForFile(int fileId);
  // Inserts the Uri row (name: `storedName` when given) and sets
  // info.FileID. Null on failure.
  CFileInfo* InsertFile(const CFileObject& file, CFileInfo& info, const std::string* storedName = nullptr);
  // Cleans and writes a word map for a file (the map is emptied). False on
  // a failed Uri insert or a cancel.
  bool WriteWordCounts(const std::string& path, const CFileObject& file, CFileInfo& info, int& filesInserted,
                       CMapStrToInt& words);
  // Reads a file by kind (see FtsLoad). Returns false only when canceled.
  bool FileLoad(FtsLoad& load);
  // Counts the words of `text` into `words` (binary kinds: second pass
  // only). Returns false when canceled; true at once without a map.
  bool FileTokenize(int kind, CMapStrToInt* words, bool crIsWord, CString2& text);

  // The word map of the current file (the walker clears it before a file).
  CMapStrToInt& GetWordMap() { return words_; }
  // The deferred writer.
  CFullTextIo& GetIo() { return io_; }

  // --- Without writing ----------------------------------------------------------
  // Loads the file (filling *load.display when set) and, with a word map and
  // an opened file, counts its words. False only when canceled.
  bool LoadAndTokenize(FtsLoad& load);
  // The counting steps of names, paths and text.
  void CountPhraseInFile(const std::string& name, const std::string& ext, CMapStrToInt& words);
  void CountPhraseInPath(const std::string& folder, CMapStrToInt& words);
  bool _QueueWord(std::string_view token, int weight, CMapStrToInt& words);
  void CountPhrase2(CString2& text, CMapStrToInt& words, bool secondPassOnly = false);
  void _CountOnePhrase(std::string_view phrase, int weight, CMapStrToInt& words);

  // Progress text; false once the user canceled. The counted form writes
  // "%s (%s of %s)" (only the text when total is -1) and is true without a
  // dialog or database.
  bool UpdateProgress(const std::string& text);
  bool UpdateProgress(const std::string& text, int64_t done, int64_t total);

  // --- Deletion and cleaning -------------------------------------------------------
  // On the embedded engine the counts first, then the Uri row; true when the
  // Uri row was deleted.
  bool DeleteOneFile(int fileId);
  bool Delete_Uri(int fileId, bool report = false);
  // Number of Uri rows deleted.
  int DeleteBatch_Uri(const std::vector<int>& fileIds, bool report = false);
  bool Delete_FtsWordCount(int fileId, bool report = false);
  // Removes count rows whose file is gone; false when canceled.
  bool Delete_FtsWordCount_Orphans(CDlgProgress* prog, bool report, int& deletedCt);

  // --- Logging ------------------------------------------------------------------
  void AlwaysLog(const std::string& text);
  // Turns the words of every language on or off; on, a missing Unicode
  // library is logged (once per process), since such text then has no words.
  void FollowUnicodeWords(bool on);
  void WriteErrorFile(const std::string& typeDesc, const std::string& path, const std::string& detail);
  void _WriteDebug(const std::string& text);
  void _DebugFileName(const std::string& path, const std::string& ext);

  // --- Durations (milliseconds, summed over the run) --------------------------------
  double GetDurFileLoad() const { return durFileLoad_; }
  double GetDurFileTokenize() const { return durFileTokenize_; }
  double GetDurCacheWords() const { return durCacheWords_; }
  double GetDurCleanWords() const { return durCleanWords_; }
  double GetDurWriteWords() const { return durWriteWords_; }
  void ResetDurations();

  // The partition tables found, and the stored-count query of a file.
  const std::vector<std::string>& GetPartitionTables() const { return partTables_; }
  std::string StoredCountSql(int fileId) const;
  // Entries of the word-id cache, and a smaller bound for it (entries of
  // one generation, see WordIdCache); the words it held are dropped.
  int GetCachedWordIds() const { return wordIds_.Count(); }
  void LimitWordIdCache(int generation) { wordIds_ = WordIdCache(generation); }

 private:
  using Clock = std::chrono::steady_clock;

  void InstallReaders();
  bool ReadBuiltIn(FtsLoad& load);
  // Kind 700: the filter table's command for the extension, else the
  // built-in markup filter for HTML and XML types.
  void ReadFilterKind(FtsLoad& load);
  // A .gz of kind 801: the file inside, read as its own name's type.
  void ReadGzip(FtsLoad& load);
  void AfterRead(FtsLoad& load);
  bool PollCancel();
  void DoCleanWords(CMapStrToInt& words, CFileInfo& info);
  bool _WordCount_UpdateDelete(const std::string& path, CMapStrToInt& words, int fileId);
  bool _WordCount_Insert(const std::string& path, CMapStrToInt& words, int fileId);
  int WordIdOf(std::string_view word);
  int InsertWord_TableDirect(const std::string& word);
  int InsertWord_Sql(const std::string& word);
  int SelectWordId(const std::string& word);
  CFileInfo* InsertFile_TableDirect(const CFileObject& file, CFileInfo& info, const std::string& name);
  CFileInfo* InsertFile_Sql(const CFileObject& file, CFileInfo& info, const std::string& name);
  bool CacheWordsForFile_BuildSqlArray();
  void ReadWithBackgroundPriority(FtsLoad& load, bool& canceled);

  MAdoDb* db_ = nullptr;
  CLogMgr* log_ = nullptr;
  CDlgProgress* prog_ = nullptr;
  std::string appName_;
  CFullTextIo io_;

  CMapStrToInt words_{211};                    // the current file
  WordIdCache wordIds_;                        // word -> WordID of the words in use
  CMapStrToIntInt stored_{kStoredCountsSize};  // word -> (UseCt, WordID)
  int storedFileId_ = -1;                      // whose counts stored_ holds
  CMapStrToInt_StaticCache noise_;
  CMapStrToInt extToApp_{479};                 // ext -> FtsAppID
  CMapStrToIntInt fullTextExts_{433};          // ext -> (FtsMaxSizeKb, FtsAppID)
  std::vector<std::string> partTables_;
  std::vector<std::string> storedSqlPieces_;   // the query, split where the FileID goes

  CTextTokenizer tokenizer_;
  CFullTextTypes types_;
  CTextFileRead textReader_;
  CPdfMgr pdfReader_;
  CDocxMgr docxReader_;
  CExeMgr exeReader_;
  CiFilterMgr filterReader_;
  fulltext::CMarkupMgr markupReader_;
  std::map<int, FtsReader> readers_;
  FtsLoad load_;  // reused by FullTextIndex
  std::string word_;  // scratch for cleaning
  std::string sql_;   // scratch for statements

  MAdoRec wordRs_;  // kept-open insert on FtsWord (embedded engine)
  int fWordText_ = -1;
  int fWordID_ = -1;
  MAdoRec uriRs_;   // kept-open insert on Uri (embedded engine)
  struct UriFields {
    int PathID = -1, SizeBytes = -1, SizeKB = -1, Modified = -1, ModN = -1, ExtID = -1, UriExtText = -1,
        IdxWords_SumCt = -1, IdxWords_Distinct = -1, FtsAppID = -1, ExternalID = -1, FileID = -1, ModGen = -1;
  } fUri_;

  bool completeReindex_ = false;
  bool logErrors_ = false;
  bool debugFileNames_ = false;
  bool namesOnly_ = false;
  bool typesLoaded_ = false;
  bool extsLoaded_ = false;
  bool priorityErrorLogged_ = false;

  double durFileLoad_ = 0;
  double durFileTokenize_ = 0;
  double durCacheWords_ = 0;
  double durCleanWords_ = 0;
  double durWriteWords_ = 0;
  Clock::time_point lastPoll_{};
};
