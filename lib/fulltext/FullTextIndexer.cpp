// The indexer's set-up, the per-file driver and the reading and tokenizing
// of a file's text.
#include "fulltext/FullTextIndexer.h"

#include <strings.h>

#include <exception>
#include <mutex>

#include "db/AdoDb.h"
#include "fulltext/UnicodeWordsSetting.h"
#include "readers/GzipReader.h"
#include "log/LogMgr.h"
#include "platform/Processes.h"
#include "progress/DlgProgress.h"
#include "text/UnicodeWords.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/TextHelpers.h"

namespace {

// Elapsed time since `start` on the steady clock, in milliseconds as a fraction, so the summed
// durations keep reads shorter than a millisecond.
double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

using util::Lower;

// The notice shown in place of the text of a PDF that could not be read.
std::string EncryptedPdfNotice() {
  // The notice sits between two lines of 80 stars, with every line indented seven spaces and ended
  // by CR LF. AfterRead appends it only to displayed text.
  const std::string indent(7, ' ');
  const std::string stars(80, '*');
  std::string s = "\r\n" + indent + stars + "\r\n" + indent;
  s += "This PDF is encrypted, which (:pdf) cannot read.\r\n";
  s += indent + "A PDF iFilter installed on this computer might possibly read this file.\r\n";
  s += indent + "After installing an iFilter, please go into Lookwise Options>More>Text Index>Advanced\r\n";
  s += indent + "and change your .pdf Indexer to iFilter, which configures Lookwise to use that iFilter.\r\n";
  s += indent + stars;
  return s;
}

}  // namespace

// Clears only the outputs. The inputs (kind, path, words, display, mode and so on) stay as the
// caller set them before FileLoad. The encoding goes back to TE_ASCII so a non-text read never
// shows AfterRead an encoding left over from an earlier file.
void FtsLoad::ResetOut() {
  text.str().clear();
  text.SetValidLength(0);
  status = util::Status::OK();
  note.clear();
  opened = false;
  crIsWord = false;
  encoding = TE_ASCII;
}

// Plug-in readers are installed at construction, so FileLoad finds them in readers_ before any
// outside SetReader call.
CFullTextIndexer::CFullTextIndexer() { InstallReaders(); }

CFullTextIndexer::~CFullTextIndexer() = default;

// A null `log` keeps the log already set. io_ is initialized with the resulting pair, so this must
// run before anything is written.
void CFullTextIndexer::Init(MAdoDb* db, CLogMgr* log) {
  db_ = db;
  if (log) log_ = log;
  io_.Init(db_, log_);
  // The index says how its words are split, once per process.
  FollowUnicodeWords(db_ && ReadUnicodeWords(*db_));
}

// The word-id cache and stored counts are dropped before the comparison, so they are gone even
// when this returns false. Setting storedFileId_ to -1 makes the next changed file load its counts
// again. Without a database the setting reads as off.
bool CFullTextIndexer::ReloadUnicodeWords() {
  wordIds_.Clear();
  stored_.RemoveAll();
  storedFileId_ = -1;
  const bool on = db_ && ReadUnicodeWords(*db_);
  if (on == tokenizer_.UnicodeWords()) return false;
  FollowUnicodeWords(on);
  return true;
}

// Turning the setting off only changes the tokenizer. Turning it on checks the Unicode library,
// and the static once_flag logs a failure once per process, even across indexers.
void CFullTextIndexer::FollowUnicodeWords(bool on) {
  tokenizer_.SetUnicodeWords(on);
  if (!on) return;
  static std::once_flag said;
  if (util::Status icu = unicodewords::LoadStatus(); !icu.ok())
    std::call_once(said, [&] { AlwaysLog(icu.message()); });
}

// --- Types, extensions and noise words ------------------------------------------

bool CFullTextIndexer::BufferFileTypes(bool force) {
  // A forced reload empties the map and clears the flag first. If the read then fails,
  // typesLoaded_ stays false and DetermineLoader tries again. Extensions are lower-cased when
  // stored, matching Lower(ext) at lookup.
  if (typesLoaded_ && !force) return true;
  extToApp_.RemoveAll();
  typesLoaded_ = false;
  if (!db_) return false;
  std::string ext;
  typesLoaded_ = db_->m_arReader.ForEachRow(FileTypesSql(),
                                            [&](MAdoRec& rs) {
                                              rs.Get_s(ext, 0);
                                              tokenize::LowerAscii(ext);
                                              extToApp_.SetAt(ext, rs.Get_i(1, 0));
                                              return true;
                                            });
  return typesLoaded_;
}

// The types are loaded on first use. An unknown extension or a failed load gives 0 (name and path
// only). For example, ".PDF" is looked up as ".pdf".
int CFullTextIndexer::DetermineLoader(const std::string& ext) {
  if (!typesLoaded_) BufferFileTypes(false);
  int app = 0;
  return extToApp_.Lookup(Lower(ext), app) ? app : 0;
}

// The stored-count query is rebuilt on every call, even when the extensions were already loaded
// and `force` is false.
bool CFullTextIndexer::BufferFullTextExts(bool force) {
  if (!extsLoaded_ || force) {
    fullTextExts_.RemoveAll();
    extsLoaded_ = false;
    if (!db_) return false;
    std::string ext;
    extsLoaded_ = db_->m_arReader.ForEachRow(
        "SELECT E.FtsMaxSizeKb,E.FtsAppID,E.ExtText FROM FtsExt F,Extension E WHERE E.ExtID=F.ExtID",
        [&](MAdoRec& rs) {
          rs.Get_s(ext, 2);
          tokenize::LowerAscii(ext);
          fullTextExts_.SetAt(ext, rs.Get_i(0, 0), rs.Get_i(1, 0));
          return true;
        });
  }
  CacheWordsForFile_BuildSqlArray();
  return extsLoaded_;
}

// maxSizeKb is set to 0 again after a failed lookup, so whatever the lookup left there never
// reaches the caller.
int CFullTextIndexer::GetFtsAppId(const std::string& ext, int& maxSizeKb) const {
  int app = 0;
  maxSizeKb = 0;
  if (!fullTextExts_.Lookup(Lower(ext), maxSizeKb, app)) {
    maxSizeKb = 0;
    return 0;
  }
  return app;
}

bool CFullTextIndexer::BufferNoiseWords() { return noise_.LoadNoiseWords(); }

// The size in KB is scaled by kind and then bucketed. A 100 KB text file gives work 200, which
// falls under 240 and returns 15013. A 100 KB Word file gives work 10, which falls under 20 and
// returns 2003. A negative size returns the largest bucket. None, media and PST kinds return
// before the size is looked at.
int CFullTextIndexer::EstimateUniqueWordsInFile(int sizeKb, int kind) {
  int64_t work = sizeKb;
  switch (kind) {
    case FTI_NONE:
    case FTI_MEDIA:
      return 31;
    case FTI_PST:
      return 60013;
    case FTI_ASCII:
      work *= 2;
      break;
    case FTI_ACROBAT:
    case FTI_EXCEL:
    case FTI_POWERPOINT:
    case FTI_WORD:
    case FTI_DOCX:
    case FTI_ARCHIVE:
    case FTI_OO:
    case FTI_PAGES:
    case FTI_PDF:
      work /= 10;
      break;
    case FTI_IFILTER:
      work /= 3;
      break;
    default:
      break;
  }
  // A size too large to store (SizeKB -1) is a very large file.
  if (sizeKb < 0 || work >= 1200) return 200003;
  if (work < 2) return 211;
  if (work < 4) return 503;
  if (work < 9) return 1009;
  if (work < 20) return 2003;
  if (work < 50) return 3001;
  if (work < 110) return 7001;
  if (work < 240) return 15013;
  if (work < 550) return 30011;
  return 60013;
}

// An empty function removes the kind. FileLoad then reads such files as not opened, so they get
// ":noopen".
void CFullTextIndexer::SetReader(int kind, FtsReader reader) {
  if (reader)
    readers_[kind] = std::move(reader);
  else
    readers_.erase(kind);
}

bool CFullTextIndexer::HasReader(int kind) const { return readers_.count(kind) != 0; }

// --- One file ---------------------------------------------------------------------

bool CFullTextIndexer::FullTextIndex(CFileObject& file, CFileInfo& info, int& filesInserted,
                                     CFileInfoBuffer* buffer, bool& opened, bool tooBig) {
  // opened starts true, so none and media kinds, which read nothing, are not logged as open
  // failures. Only the default branch takes the reader's answer.
  opened = true;
  words_.RemoveAll();
  // The table is rebuilt only when the estimate changes, so files that fall in the same bucket one
  // after another reuse it.
  const uint32_t hashSize = static_cast<uint32_t>(EstimateUniqueWordsInFile(info.SizeKB, info.FtsAppID));
  if (words_.GetHashTableSize() != hashSize) words_.InitHashTable(hashSize, false);

  // Name and folder words are counted before any text, so even an unreadable file keeps them.
  CountPhraseInFile(file.name, file.ext, words_);
  CountPhraseInPath(file.folder, words_);
  if (tooBig) words_[":toobig"] += 1;
  const std::string path = file.FullPath();

  switch (info.FtsAppID) {
    case FTI_NONE:
      break;
    case FTI_MEDIA:
      // The four-character test includes the period (".mp3"). SetAt puts each term at 1, replacing
      // any count already taken from the name.
      if (file.ext.size() == 4 && CFullTextTypes::IsAudioFileExt(file.ext)) {
        for (const char* term : {"audio", "song", "album", "music", "track"}) words_.SetAt(term, 1);
      } else if (strcasecmp(file.ext.c_str(), ".avi") == 0 || strcasecmp(file.ext.c_str(), ".wmv") == 0) {
        for (const char* term : {"video", "movie"}) words_.SetAt(term, 1);
      }
      // Media files never reach FileLoad, so the cancel check for them is made here.
      if (prog_ && !UpdateProgress(path)) return false;
      break;
    default: {
      opened = false;
      // Every input of the reused load_ is set again for each file, because the previous file or a
      // container reader may have left its own values. mode -1 means indexing.
      load_.kind = info.FtsAppID;
      load_.path = path;
      load_.ext = file.ext;
      load_.words = &words_;
      load_.display = nullptr;
      load_.hashSize = static_cast<int>(hashSize);
      load_.file = &file;
      load_.buffer = buffer;
      load_.filesInserted = &filesInserted;
      load_.mode = -1;
      load_.partialState = FLT_NO_NOTE;
      bool canceled = false;
      auto start = Clock::now();
      ReadWithBackgroundPriority(load_, canceled);
      durFileLoad_ += MsSince(start);
      // A cancel returns before WriteWordCounts, so nothing of the file is written.
      if (canceled) return false;
      opened = load_.opened;
      bool goOn = true;
      if (opened) {
        start = Clock::now();
        // Only an opened file is tokenized. An unopened one keeps its name and path words and the
        // status terms set by AfterRead.
        goOn = FileTokenize(load_.kind, &words_, load_.crIsWord, load_.text);
        durFileTokenize_ += MsSince(start);
      }
      // The text buffer is reused file after file, but one huge file must
      // not keep its memory for the life of the indexer.
      if (load_.text.str().capacity() > kKeptTextBytes) load_.text.Assign(std::string());
      // The cancel from tokenizing is acted on only after the oversized buffer has been released.
      if (!goOn) return false;
      break;
    }
  }

  // For none and media kinds opened is still true here, so only a reader's failure is logged.
  if (!opened && log_ && log_->FclIsEnabled()) log_->WriteFclLog(StrFormat("OpenFail.Ext: %s\r\n", file.ext.c_str()), false);
  // An unopened file is written too, with its name, path and status words.
  WriteWordCounts(path, file, info, filesInserted, words_);
  return true;
}

// Reading runs at background priority, so that indexing does not slow the
// user's own work on the disk.
void CFullTextIndexer::ReadWithBackgroundPriority(FtsLoad& load, bool& canceled) {
  // priorityErrorLogged_ is shared by both priority changes, so at most one priority error is
  // logged per indexer.
  const bool verbose = log_ && log_->AppLogIsEnabled();
  if (platform::SetThreadPriority(platform::THREAD_MODE_BACKGROUND_BEGIN)) {
    if (verbose) log_->LogThreadPriority(platform::GetThreadPriority(), "During FileLoad, ");
  } else if (log_ && !priorityErrorLogged_) {
    priorityErrorLogged_ = true;
    log_->LogThreadPriority_Error();
  }
  // A reader's std::exception turns into an unopened file, not a cancel, so the file is still
  // written by name. AfterRead does not run in that case, so no status term is added.
  try {
    canceled = !FileLoad(load);
  } catch (const std::exception&) {
    AlwaysLog("CException in FileLoad, sPathFile=" + load.path);
    load.opened = false;
    canceled = false;
  }
  if (platform::SetThreadPriority(platform::THREAD_MODE_BACKGROUND_END)) {
    if (verbose) log_->LogThreadPriority(platform::GetThreadPriority(), "After FileLoad, ");
  } else if (log_ && !priorityErrorLogged_) {
    // Without the right to raise a nice value again the thread stays low.
    priorityErrorLogged_ = true;
    log_->LogThreadPriority_Error();
  }
}

// Steps run in order: clear the outputs, update progress and check for cancel, read by kind, then
// AfterRead. False comes only from a cancel at progress or from a plug-in reader.
bool CFullTextIndexer::FileLoad(FtsLoad& load) {
  load.ResetOut();
  if (prog_ && !UpdateProgress(load.path)) return false;
  if (debugFileNames_) _DebugFileName(load.path, load.ext);
  switch (load.kind) {
    case FTI_NONE:
    case FTI_MEDIA:
      return true;  // nothing to read
    case FTI_ASCII:
    case FTI_BINEXE:
    case FTI_BINDOC:
    case FTI_IFILTER:
    case FTI_DOCX:
    case FTI_ARCHIVE:
    case FTI_OO:
    case FTI_PAGES:
    case FTI_PDF:
      ReadBuiltIn(load);
      break;
    default: {
      auto it = readers_.find(load.kind);
      // A plug-in that returns false means cancel, and AfterRead is skipped. A kind with no reader
      // falls through with opened still false.
      if (it != readers_.end() && !it->second(*this, load)) return false;
      break;
    }
  }
  AfterRead(load);
  return true;
}

bool CFullTextIndexer::ReadBuiltIn(FtsLoad& load) {
  std::string& text = load.text.str();
  // displayOnly holds when there is a display target and no word map. The zip reader gets this
  // flag.
  const bool displayOnly = load.display && !load.words;
  switch (load.kind) {
    case FTI_ASCII:
      load.status = textReader_.Open(load.path);
      if (load.status.ok()) {
        // At most kTextCharLimit characters are read. partialState goes in and comes back.
        load.status = textReader_.Read2(text, load.note, kTextCharLimit, load.partialState).status();
        load.encoding = textReader_.GetEncoding();
        // A read error part-way keeps what was read.
        load.opened = load.status.ok() || !text.empty();
        textReader_.Close();
      }
      break;
    case FTI_BINEXE:
    case FTI_BINDOC: {
      // An executable shown to the user lists its strings sorted, one a
      // line; otherwise carriage returns inside a string join its words.
      const bool sorted = load.kind == FTI_BINEXE && load.display;
      // Carriage returns join words unless an executable is being shown sorted.
      load.crIsWord = !sorted;
      load.status = exeReader_.OpenReadAll(load.path, text, load.note, load.partialState, false, sorted,
                                           kBinaryCharLimit);
      load.opened = load.status.ok();
      break;
    }
    case FTI_IFILTER:
      ReadFilterKind(load);
      break;
    case FTI_PDF:
      load.status = pdfReader_.OpenReadAll(load.path, text);
      load.opened = load.status.ok();
      break;
    default:
      // A gzip file of archive kind goes to ReadGzip. The remaining kinds (zip-packaged and
      // others) go to the zip reader, which is told the kind.
      if (load.kind == FTI_ARCHIVE && fulltext::IsGzipExtension(load.ext)) {
        ReadGzip(load);
        break;
      }
      load.status = docxReader_.OpenReadAll(load.path, text, load.kind, displayOnly);
      load.opened = load.status.ok();
      break;
  }
  // The valid length follows the string in every branch, including the ones where the string is
  // filled inside ReadGzip and ReadFilterKind.
  load.text.SetValidLength(static_cast<int>(text.size()));
  return load.opened;
}

void CFullTextIndexer::AfterRead(FtsLoad& load) {
  // The display copy is taken before the PDF notice below, so the notice comes after any text
  // read.
  if (load.display) *load.display = load.text.str();
  if (load.words) {
    CMapStrToInt& words = *load.words;
    if (!load.opened) {
      words[":noopen"] += 1;
    } else {
      if (load.text.str().empty()) words[":nodata"] += 1;
      // A text file that is not ASCII gets a term naming its encoding, with count 1.
      if (load.kind == FTI_ASCII && load.encoding != TE_ASCII)
        words.SetAt(CFullTextTypes::EncodingName(load.encoding), 1);
    }
  }
  if (!load.opened) {
    // With error logging on, the typed error line is written. Otherwise only counting reads log,
    // so a display read logs nothing.
    if (logErrors_) {
      std::string desc;
      types_.GetTypeDesc(desc, load.kind, load.encoding, false);
      WriteErrorFile(desc, load.path, load.status.message());
    } else if (load.words) {
      // Indexed by name only: the log says which file and why.
      std::string why;
      // CR is dropped and LF becomes a space, so the reason stays on one log line.
      for (char c : load.status.message())
        if (c != '\r') why += c == '\n' ? ' ' : c;
      AlwaysLog(StrFormat("File[%s] could not be read, indexed by name only. %s", load.path.c_str(), why.c_str()));
    }
    if (load.kind == FTI_PDF && load.display && !load.words) *load.display += EncryptedPdfNotice();
  }
}

// The full cancel check runs at most once per kPollMs, with the fast check in between. Without a
// progress dialog there is never a cancel.
bool CFullTextIndexer::PollCancel() {
  if (!prog_) return true;
  const auto now = Clock::now();
  if (now - lastPoll_ > std::chrono::milliseconds(kPollMs)) {
    lastPoll_ = now;
    return !prog_->CanceledByUser();
  }
  return !prog_->CanceledByUser_FAST();
}

// The cancel check runs first, even when there is no map. The crIsWord argument is unused. Binary
// kinds tell the tokenizer to run its second pass only.
bool CFullTextIndexer::FileTokenize(int kind, CMapStrToInt* words, bool /*crIsWord*/, CString2& text) {
  if (!PollCancel()) return false;
  if (!words) return true;
  // The carriage-return choice of the binary kinds is the tokenizer's: a
  // word never holds one.
  tokenizer_.TokenizeText(text, *words, kind == FTI_BINEXE || kind == FTI_BINDOC);
  return true;
}

// A cancel in FileLoad passes through. Words are counted only when there is a map and the file
// opened.
bool CFullTextIndexer::LoadAndTokenize(FtsLoad& load) {
  if (!FileLoad(load)) return false;
  if (load.words && load.opened) return FileTokenize(load.kind, load.words, load.crIsWord, load.text);
  return true;
}

// --- Counting steps ---------------------------------------------------------------

void CFullTextIndexer::CountPhraseInFile(const std::string& name, const std::string& ext, CMapStrToInt& words) {
  tokenizer_.TokenizeFileName(name, ext, words);
}

void CFullTextIndexer::CountPhraseInPath(const std::string& folder, CMapStrToInt& words) {
  tokenizer_.TokenizePath(folder, words);
}

bool CFullTextIndexer::_QueueWord(std::string_view token, int weight, CMapStrToInt& words) {
  return tokenizer_.QueueWord(token, weight, words);
}

void CFullTextIndexer::CountPhrase2(CString2& text, CMapStrToInt& words, bool secondPassOnly) {
  tokenizer_.TokenizeText(text, words, secondPassOnly);
}

void CFullTextIndexer::_CountOnePhrase(std::string_view phrase, int weight, CMapStrToInt& words) {
  // Phrases shorter than 2 characters or longer than kMaxWordLength are skipped. "Ab" with weight
  // 3 adds 3 to "ab".
  if (phrase.size() < 2 || phrase.size() > static_cast<size_t>(tokenize::kMaxWordLength)) return;
  words[Lower(phrase)] += weight;
}

// --- Progress and logging --------------------------------------------------------------

bool CFullTextIndexer::UpdateProgress(const std::string& text) { return !prog_ || prog_->Display(text); }

// Unlike the one-argument form, this shows nothing and returns true when there is no database.
// With done 3 and total 10, "Scan" is shown as "Scan (3 of 10)".
bool CFullTextIndexer::UpdateProgress(const std::string& text, int64_t done, int64_t total) {
  if (!prog_ || !db_) return true;
  if (total == -1) return prog_->Display(text);
  return prog_->Display(StrFormat("%s (%s of %s)", text.c_str(), CFormatNumeric::Format_i(done).c_str(),
                                  CFormatNumeric::Format_i(total).c_str()));
}

// Nothing is written when no log is attached.
void CFullTextIndexer::AlwaysLog(const std::string& text) {
  if (log_) log_->AlwaysLog(text);
}

// Only CR is removed and LF is kept, so a detail with several lines spans several log lines.
void CFullTextIndexer::WriteErrorFile(const std::string& typeDesc, const std::string& path, const std::string& detail) {
  std::string d;
  d.reserve(detail.size());
  for (char c : detail)
    if (c != '\r') d += c;
  AlwaysLog(StrFormat("Error: File[%s] open failed as[%s]. %s", path.c_str(), typeDesc.c_str(), d.c_str()));
}

void CFullTextIndexer::_WriteDebug(const std::string& text) {
  // Written only while debug file names are on. The same holds for _DebugFileName, which goes
  // through here.
  if (debugFileNames_) AlwaysLog("DebugFilename: " + text);
}

void CFullTextIndexer::_DebugFileName(const std::string& path, const std::string& ext) {
  _WriteDebug(StrFormat("Ext[%s] to fti, filename[%s]", ext.c_str(), path.c_str()));
}

void CFullTextIndexer::ResetDurations() {
  // Zeroes all five totals. lastPoll_ is left as it is, so the cancel-poll timing carries on.
  durFileLoad_ = durFileTokenize_ = durCacheWords_ = durCleanWords_ = durWriteWords_ = 0;
}
