// Stored names and texts of the messages of a data file, the display-mode
// read of one message, and the indexing of every message as its own row.

#include "fulltext/PstIndexer.h"

#include <sys/stat.h>

#include <climits>
#include <memory>

#include "fulltext/FileInfoBuffer.h"
#include "readers/ReadLimits.h"
#include "text/Tokenizer.h"
#include "progress/DlgProgress.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

namespace {

// Sizes above this are stored as -1, as for files.
constexpr int64_t kMaxStoredSize = 2100000000;

// Kilobytes as the index stores them: rounded down, except that 2 to 1023
// bytes count as 1 KB.
int SizeKbOf(int64_t bytes) {
  if (bytes <= 1) return 0;
  if (bytes < 1024) return 1;
  const int64_t kb = bytes / 1024;
  return kb > kMaxStoredSize ? -1 : static_cast<int>(kb);
}

// Characters of Uri.UriExtText.
constexpr size_t kMaxStoredNameChars = 275;

// Characters (UTF-8 sequences) in `s`; bytes that continue a sequence do
// not count.
size_t CharCount(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `chars` characters of `s`.
std::string FirstChars(const std::string& s, size_t chars) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == chars) return s.substr(0, i);
  }
  return s;
}

std::string SubjectOf(const PstMessage& m) { return m.hasSubject ? m.subject : std::string("<no subject>"); }

}  // namespace

std::string CPstIndexer::StoredName(const PstMessage& m, const std::string& pstFileName) {
  std::string folder = m.folder;
  std::string subject = SubjectOf(m);
  const std::string tail = "> " + pstFileName;
  const size_t tailChars = CharCount(tail);
  const size_t budget = kMaxStoredNameChars > tailChars ? kMaxStoredNameChars - tailChars : 0;
  const size_t fixedChars = 3;  // "#" and ": "
  if (fixedChars + CharCount(folder) + CharCount(subject) > budget) {
    const size_t folderChars = CharCount(folder);
    if (fixedChars + folderChars <= budget) {
      subject = FirstChars(subject, budget - fixedChars - folderChars);
    } else {
      subject.clear();
      folder = FirstChars(folder, budget > fixedChars ? budget - fixedChars : 0);
    }
  }
  std::string name = "#" + folder + ": " + subject + tail;
  tokenize::LowerAscii(name);
  return name;
}

std::string CPstIndexer::MessageText(const PstMessage& m) {
  std::string text;
  text.reserve(m.body.size() + m.to.size() + m.cc.size() + m.bcc.size() + 256);
  text += "Folder: " + m.folder + "\r\n";
  text += "ID: " + std::to_string(m.id) + "\r\n";
  text += "Subject: " + SubjectOf(m) + "\r\n";
  if (!m.to.empty()) text += "To: " + m.to + "\r\n";
  if (!m.cc.empty()) text += "Cc: " + m.cc + "\r\n";
  if (!m.bcc.empty()) text += "Bcc: " + m.bcc + "\r\n";
  text += "Body: ";
  if (m.body.empty())
    text += "<no body>\r\n";
  else
    text += m.body;
  return text;
}

util::Status CPstIndexer::ReadMessageText(const std::string& path, uint64_t id, std::string& text) {
  text.clear();
  // 0 is no message: the reader would take it as "all".
  if (id == 0) return util::Status::NotFound(CPstReader::kErrReading);
  bool found = false;
  util::Status status = reader_.Read(path, id, [&](const PstMessage& m) {
    text = MessageText(m);
    found = true;
    return true;
  });
  if (status.ok() && !found) return util::Status::NotFound(CPstReader::kErrReading);
  return status;
}

FtsReader CPstIndexer::MakeReader() {
  auto pst = std::make_shared<CPstIndexer>();
  return [pst](CFullTextIndexer& indexer, FtsLoad& load) { return pst->FullTextIndex(indexer, load); };
}

bool CPstIndexer::FullTextIndex(CFullTextIndexer& indexer, FtsLoad& load) {
  load.opened = false;
  reader_.SetKeepGoing([&indexer] {
    CDlgProgress* prog = indexer.GetProgMgr();
    return !prog || !prog->CanceledByUser();
  });
  std::string& text = load.text.str();
  bool canceled = false;
  if (load.mode > 0) {
    load.status = ReadMessageText(load.path, static_cast<uint64_t>(load.mode), text);
    canceled = load.status.Is(util::Status::Code::kCancelled);
    load.opened = load.status.ok();
  } else if (load.words && load.file) {
    canceled = !IndexMessages(indexer, load);
  } else {
    canceled = !ReadAllTexts(load);
  }
  load.text.SetValidLength(static_cast<int>(text.size()));
  return !canceled;
}

bool CPstIndexer::IndexMessages(CFullTextIndexer& indexer, FtsLoad& load) {
  item_ = *load.file;
  // A message without a modification time of its own takes the file's.
  uint64_t fileModN = 0;
  struct stat st;
  if (::stat(load.path.c_str(), &st) == 0) fileModN = CFileTimeConvert::ToFT(st.st_mtim);
  const int hashSize = CFullTextIndexer::EstimateUniqueWordsInFile(0, FTI_PST);
  if (words_.GetHashTableSize() != static_cast<uint32_t>(hashSize)) words_.InitHashTable(hashSize, false);

  bool canceled = false;
  load.status = reader_.Read(load.path, 0, [&](const PstMessage& m) {
    canceled = !IndexMessage(indexer, load, m, fileModN);
    return !canceled;
  });
  words_.RemoveAll();
  if (canceled || load.status.Is(util::Status::Code::kCancelled)) return false;
  load.opened = load.status.ok();
  return true;
}

bool CPstIndexer::IndexMessage(CFullTextIndexer& indexer, FtsLoad& load, const PstMessage& m, uint64_t fileModN) {
  if (m.id > static_cast<uint64_t>(INT_MAX)) {
    // ExternalID is an int; such an id does not occur in a sound file.
    indexer.AlwaysLog(StrFormat("CPstIndexer::FullTextIndex, message id %llu out of range in %s",
                                static_cast<unsigned long long>(m.id), load.path.c_str()));
    return true;
  }
  const int id = static_cast<int>(m.id);
  const uint64_t modN = m.modN ? m.modN : fileModN;
  item_.name = StoredName(m, load.file->name);
  if (load.buffer) {
    const CFileInfo* stored = load.buffer->GetFileInfo(item_.name, id);
    if (stored && stored->ModN == modN && !stored->Incomplete) {
      load.buffer->RemoveFileInfo(item_.name, id, false);
      return true;
    }
  }
  // A new or changed message gets a new row; the row of a changed one stays
  // in the buffer and goes with the folder's other leftovers.
  text_.Assign(MessageText(m));
  CFileInfo info;
  info.FtsAppID = FTI_PST;
  info.ExternalID = id;
  info.ModN = modN;
  const int64_t size = m.size >= 0 ? m.size : static_cast<int64_t>(text_.str().size());
  info.SizeBytes = size > kMaxStoredSize ? -1 : static_cast<int>(size);
  info.SizeKB = SizeKbOf(size);
  words_.RemoveAll();
  if (!indexer.FileTokenize(FTI_PST, &words_, false, text_)) return false;
  int scratch = 0;
  if (!indexer.WriteWordCounts(load.path, item_, info, load.filesInserted ? *load.filesInserted : scratch, words_)) {
    // A failed row leaves that message out; a cancel ends the file.
    CDlgProgress* prog = indexer.GetProgMgr();
    if (prog && prog->CanceledByUser_FAST()) return false;
  }
  return true;
}

bool CPstIndexer::ReadAllTexts(FtsLoad& load) {
  std::string& text = load.text.str();
  bool full = false;
  load.status = reader_.Read(load.path, 0, [&](const PstMessage& m) {
    if (!text.empty()) text += "\r\n";
    text += MessageText(m);
    full = text.size() >= fulltext::kMaxFilterOutput;
    return !full;
  });
  if (full) {
    load.status = util::Status::OK();
    load.opened = true;
    return true;
  }
  if (load.status.Is(util::Status::Code::kCancelled)) return false;
  load.opened = load.status.ok();
  return true;
}
