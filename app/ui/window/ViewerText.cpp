// The file viewer's text and the terms it marks.
#include "ui/window/ViewerText.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "readers/FilterReader.h"
#include "readers/FullTextTypes.h"
#include "readers/PdfReader.h"
#include "readers/ZipReaders.h"
#include "util/TextHelpers.h"

namespace {

// Example: a file of kViewerMaxBytes + 10 bytes reads kViewerMaxBytes + 1 bytes, is cut to the
// maximum and marked partial. A file of exactly the maximum reads in full and is not marked
// partial.
ViewerText ReadPlain(const std::string& path) {
  ViewerText out;
  out.plainBytes = true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out.error = "cannot open " + path;
    return out;
  }
  // One byte beyond the maximum is read; that byte shows the file is longer.
  out.text.resize(kViewerMaxBytes + 1);
  in.read(out.text.data(), static_cast<std::streamsize>(out.text.size()));
  // gcount gives the bytes actually read, so a shorter file shrinks the buffer to its size.
  out.text.resize(static_cast<size_t>(in.gcount()));
  if (out.text.size() > kViewerMaxBytes) {
    out.text.resize(kViewerMaxBytes);
    out.partial = true;
  }
  return out;
}

using util::Lower;

// Empty terms and terms equal to one already kept are dropped, so each term is marked once.
void AddTerm(std::vector<HighlightTerm>& out, HighlightTerm term) {
  if (term.text.empty()) return;
  if (std::find(out.begin(), out.end(), term) == out.end()) out.push_back(std::move(term));
}

}  // namespace

ViewerText ExtractViewerText(const std::string& path, const std::string& ext, int kind, CLogMgr* log) {
  ViewerText out;
  // A reader's failure leaves its reason for the viewer to show.
  auto failed = [&out](const util::Status& read) {
    out.error = read.message();
    return !read.ok();
  };
  // The file's reader kind picks the extractor. Kinds not listed here are read as raw bytes,
  // flagged plainBytes.
  switch (kind) {
    case FTI_PDF:
    case FTI_ACROBAT: {
      CPdfMgr pdf;
      if (failed(pdf.OpenReadAll(path, out.text))) return out;
      out.partial = pdf.WasPartial();
      return out;
    }
    case FTI_DOCX:
    case FTI_ARCHIVE:
    case FTI_OO:
    case FTI_PAGES: {
      CDocxMgr docs;
      if (failed(docs.OpenReadAll(path, out.text, kind, true))) return out;
      out.partial = docs.WasPartial();
      return out;
    }
    case FTI_IFILTER: {
      CiFilterMgr filter;
      if (failed(filter.OpenReadAll(log, 0, path, ext, out.text, true, false))) return out;
      out.partial = filter.WasPartial();
      return out;
    }
    default:
      return ReadPlain(path);
  }
}

std::string ReaderName(int kind) {
  switch (kind) {
    case FTI_NONE: return "Not read for text (name only)";
    case FTI_ASCII: return "Plain text";
    case FTI_PDF:
    case FTI_ACROBAT: return "PDF";
    case FTI_DOCX: return "Office document";
    case FTI_OO: return "OpenDocument";
    case FTI_PAGES: return "Pages document";
    case FTI_ARCHIVE: return "Archive listing";
    case FTI_IFILTER: return "Filter table";
    case FTI_PST: return "Outlook data file";
    case FTI_MEDIA: return "Media";
    case FTI_BINEXE:
    case FTI_BINDOC: return "Binary strings";
    // Unlisted kinds show their number, for example "Reader 42".
    default: return "Reader " + std::to_string(kind);
  }
}

// Example: "Annual  Report" budg* -draft :pdf word^3 gives the phrase "annual report", the prefix
// "budg" and the word "word"; the excluded word and the file type are skipped.
std::vector<HighlightTerm> HighlightTermsOf(const std::string& searchText) {
  std::vector<HighlightTerm> out;
  size_t i = 0;
  const std::string& s = searchText;
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    if (s[i] == '"') {
      size_t end = s.find('"', i + 1);
      // An unclosed quote runs to the end of the text.
      if (end == std::string::npos) end = s.size();
      // The phrase's words joined by single blanks.
      std::string phrase, word;
      // The position after the last character is treated as a blank, which flushes the phrase's
      // last word.
      for (size_t k = i + 1; k <= end; ++k) {
        char c = k < end ? s[k] : ' ';
        if (std::isspace(static_cast<unsigned char>(c))) {
          if (!word.empty()) phrase += (phrase.empty() ? "" : " ") + word;
          word.clear();
        } else {
          word += c;
        }
      }
      phrase = Lower(phrase);
      HighlightTerm term{phrase, phrase.find(' ') != std::string::npos, false};
      // A quoted single word ending in '*' loses one star and becomes a prefix.
      if (!term.phrase && !term.text.empty() && term.text.back() == '*') {
        term.text.pop_back();
        term.prefix = true;
      }
      AddTerm(out, term);
      i = end + 1;
      continue;
    }
    size_t end = i;
    while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])) && s[end] != '"') ++end;
    std::string word = s.substr(i, end - i);
    i = end;
    // word has at least one character here, because s[i] is neither a blank nor a quote.
    if (word[0] == ':' || word[0] == '-') continue;  // a file type, an excluded word
    if (word[0] == '+') word.erase(0, 1);
    // A weight after '^' is not part of the marked text.
    if (size_t caret = word.find('^'); caret != std::string::npos) word.resize(caret);
    HighlightTerm term{Lower(word), false, false};
    if (!term.text.empty() && term.text.back() == '*') {
      while (!term.text.empty() && term.text.back() == '*') term.text.pop_back();
      term.prefix = true;
    }
    AddTerm(out, term);
  }
  return out;
}
