// Stored names and texts of the messages of a data file, the display-mode
// read of one message, and the indexing of every message as its own row.

#include "fulltext/PstIndexer.h"

#include "fulltext/Tokenizer.h"

namespace {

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

bool CPstIndexer::ReadMessageText(const std::string& path, uint64_t id, std::string& text, std::string& error) {
  text.clear();
  if (id == 0) {  // 0 is no message: the reader would take it as "all"
    error = CPstReader::kErrReading;
    return false;
  }
  bool found = false;
  CPstReader::Status status = reader_.Read(path, id, [&](const PstMessage& m) {
    text = MessageText(m);
    found = true;
    return true;
  }, error);
  if (status != CPstReader::Status::kOk) return false;
  if (!found) {
    error = CPstReader::kErrReading;
    return false;
  }
  return true;
}
