// Reading zip-packaged documents and archive listings with libzip.
#include "readers/ZipReaders.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "readers/FullTextTypes.h"
#include "readers/InputFile.h"
#include "readers/MarkupText.h"
#include "readers/PdfReader.h"
#include "readers/ReadLimits.h"
#include "readers/ReaderLibraries.h"
#include "util/FileTimeConvert.h"

using fulltext::Zip;

namespace {

// Error texts from the library are kept to this length.
constexpr size_t kMaxMessage = 100;
// Width of each date column. The header is padded with '-' and the rows with blanks.
constexpr int kDateColumn = 26;

// These deleters make every early return close the item and discard the archive, which zip_discard
// frees without writing it back.
struct ZipCloser {
  void operator()(zip_t* z) const { Zip().zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { Zip().zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string Shorten(std::string message) {
  if (message.size() > kMaxMessage) message.resize(kMaxMessage);
  return message;
}

// Gives the message for a code from zip_fdopen, where there is no archive object to ask.
std::string CodeMessage(int code) {
  zip_error_t ze;
  Zip().zip_error_init_with_code(&ze, code);
  std::string message = Zip().zip_error_strerror(&ze);
  Zip().zip_error_fini(&ze);
  return Shorten(message);
}

// The item's name without its folder.
std::string_view BaseName(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// An XHTML or HTML item of an e-book.
bool IsChapter(const char* name) {
  // The test dot > 0 keeps a name such as ".html" from counting as a chapter.
  std::string_view base = BaseName(name);
  const size_t dot = base.rfind('.');
  return dot != std::string_view::npos && dot > 0 && fulltext::IsHtmlExtension(base.substr(dot));
}

bool BaseNameIs(const char* name, const char* wanted) {
  // The comparison ignores case and folders, so "word/Document.XML" matches "document.xml".
  std::string base(BaseName(name));
  return strcasecmp(base.c_str(), wanted) == 0;
}

// Opens an archive for reading. Only regular files are opened, so a FIFO
// named like an archive cannot block the read.
util::StatusOr<ZipPtr> OpenArchive(const std::string& path) {
  // Loading the library first means a missing library reports its install message before the file
  // is touched.
  if (util::StatusOr<const fulltext::ZipApi*> zip = fulltext::LoadZip(); !zip.ok()) return zip.status();
  fulltext::InputFile file;
  util::Status opened = file.Open(path);
  if (!opened.ok()) return opened;
  // After Release the descriptor belongs to libzip once zip_fdopen succeeds, and zip_discard
  // closes it. On failure it must be closed here.
  int fd = file.Release();
  int code = 0;
  zip_t* z = Zip().zip_fdopen(fd, 0, &code);
  if (!z) {
    ::close(fd);
    return util::Status::Corruption(CodeMessage(code));
  }
  return ZipPtr(z);
}

// The library's message for a failure on an open archive or item.
util::Status ZipFailure(zip_error_t* error) {
  return util::Status::Corruption(Shorten(Zip().zip_error_strerror(error)));
}

enum class ItemRead { kWhole, kCapped };

// Inflates item `index` into `data`, at most `cap` bytes.
util::StatusOr<ItemRead> ReadItem(zip_t* z, zip_uint64_t index, size_t cap, std::string& data) {
  data.clear();
  ZipFilePtr file(Zip().zip_fopen_index(z, index, 0));
  if (!file) return ZipFailure(Zip().zip_get_error(z));
  char block[65536];
  for (;;) {
    // Each read asks for at most 64 KiB and never more than room, so data never exceeds cap. When
    // an item is exactly cap bytes, the probe read returns 0 and gives kWhole. With one byte more
    // it gives kCapped, and that byte is dropped.
    size_t room = cap - data.size();
    // Once full, one more byte tells whether the item went on past the cap.
    size_t want = room == 0 ? 1 : (room < sizeof block ? room : sizeof block);
    zip_int64_t got = Zip().zip_fread(file.get(), block, want);
    if (got < 0) return ZipFailure(Zip().zip_file_get_error(file.get()));
    if (got == 0) return ItemRead::kWhole;
    if (room == 0) return ItemRead::kCapped;
    data.append(block, static_cast<size_t>(got));
  }
}

// Replaces the five XML entities in one pass, so that "&amp;lt;" reads "&lt;".
void AppendUnescaped(std::string_view piece, std::string& out) {
  static constexpr struct {
    std::string_view entity;
    char c;
  } kEntities[] = {{"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
  // The output of a replacement is not scanned again. An unknown or numeric reference such as
  // "&nbsp;" or "&#38;" keeps its '&' and its text.
  size_t i = 0;
  while (i < piece.size()) {
    size_t amp = piece.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(piece.substr(i));
      return;
    }
    out.append(piece.substr(i, amp - i));
    i = amp + 1;
    char replaced = '&';
    for (const auto& e : kEntities) {
      if (piece.substr(amp, e.entity.size()) == e.entity) {
        replaced = e.c;
        i = amp + e.entity.size();
        break;
      }
    }
    out += replaced;
  }
}

// Typographic punctuation in UTF-8 (E2 80 xx) becomes its plain form.
void AppendPlainPunctuation(std::string_view piece, std::string& out) {
  size_t i = 0;
  while (i < piece.size()) {
    size_t lead = piece.find("\xE2\x80", i);
    // A lead pair too close to the end to have a third byte is copied as it is.
    if (lead == std::string_view::npos || lead + 2 >= piece.size()) {
      out.append(piece.substr(i));
      return;
    }
    out.append(piece.substr(i, lead - i));
    const char* plain = nullptr;
    switch (static_cast<unsigned char>(piece[lead + 2])) {
      case 0x98: case 0x99: plain = "'"; break;
      case 0x9C: case 0x9D: plain = "\""; break;
      case 0x93: case 0x94: plain = "-"; break;
      case 0xA6: plain = "..."; break;
      case 0xA2: plain = "*"; break;
    }
    if (plain) {
      out += plain;
      i = lead + 3;
    } else {
      // When the third byte is not mapped, only the two lead bytes are copied and scanning resumes
      // at the third byte, so that byte is kept and may start a new pair.
      out.append(piece.substr(lead, 2));
      i = lead + 2;
    }
  }
}

void AppendPiece(std::string_view piece, std::string& out) {
  if (piece.empty()) return;
  std::string unescaped;
  // When the piece holds no '&' and no lead pair, it is appended without a copy.
  if (piece.find('&') != std::string_view::npos) {
    AppendUnescaped(piece, unescaped);
    piece = unescaped;
  }
  if (piece.find("\xE2\x80") != std::string_view::npos)
    AppendPlainPunctuation(piece, out);
  else
    out.append(piece);
}

// A closing tag "/name" with nothing after the name but blanks.
bool TagIs(std::string_view tag, std::string_view name) {
  // The name includes the slash. "/w:p" and "/w:p " match, but "/w:pPr" does not.
  if (tag.substr(0, name.size()) != name) return false;
  for (char c : tag.substr(name.size()))
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// Display width of a UTF-8 name: one column per character.
size_t Columns(std::string_view s) {
  // Counts every byte that is not a continuation byte, so a wide character still counts as one
  // column.
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) n++;
  return n;
}

void AppendPadded(std::string& out, std::string_view s, size_t width, char pad) {
  out.append(s);
  size_t cols = Columns(s);
  if (cols < width) out.append(width - cols, pad);
}

struct ListedItem {
  std::string name;
  std::string created;
  std::string modified;
};

void FormatListing(const std::vector<ListedItem>& items, bool display, std::string& text) {
  // Without display only the names are written, one per line.
  if (!display) {
    for (const ListedItem& item : items) text += item.name + "\r\n";
    return;
  }
  static constexpr std::string_view kName = "--- Filename ---";
  // The name column is as wide as the header or the longest name. The last column is not padded.
  size_t width = Columns(kName);
  for (const ListedItem& item : items) width = std::max(width, Columns(item.name));
  AppendPadded(text, kName, width, '-');
  text += "  ";
  AppendPadded(text, "--- Date Created ---", kDateColumn, '-');
  text += "  ";
  AppendPadded(text, "--- Date Modified ---", kDateColumn, '-');
  text += "\r\n";
  for (const ListedItem& item : items) {
    AppendPadded(text, item.name, width, ' ');
    text += "  ";
    AppendPadded(text, item.created, kDateColumn, ' ');
    text += "  ";
    text += item.modified;
    text += "\r\n";
  }
}

}  // namespace

CDocxMgr::CDocxMgr() : pdf_(std::make_unique<CPdfMgr>()) {}
CDocxMgr::~CDocxMgr() = default;

void CDocxMgr::ParseXml(std::string_view xml, int kind, std::string& text) {
  // Text before the first '>' is skipped. Only closing tags are examined, so a self-closing tag
  // such as "<w:p/>" adds no line end.
  size_t close = xml.find('>');
  while (close != std::string_view::npos) {
    size_t open = xml.find('<', close + 1);
    if (open == std::string_view::npos) break;
    AppendPiece(xml.substr(close + 1, open - close - 1), text);
    close = xml.find('>', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view tag = xml.substr(open + 1, close - open - 1);
    if (tag.empty() || tag[0] != '/') continue;
    // A closed paragraph ends with a blank line, and an OpenDocument heading with one blank.
    if (kind == FTI_DOCX && TagIs(tag, "/w:p"))
      text += "\r\n\r\n";
    else if (kind == FTI_OO && TagIs(tag, "/text:p"))
      text += "\r\n\r\n";
    else if (kind == FTI_OO && TagIs(tag, "/text:h"))
      text += ' ';
  }
}

util::Status CDocxMgr::OpenReadAll(const std::string& path, std::string& text, int kind, bool display) {
  text.clear();
  // partial_ is reset on every call. It is set when any cap cuts the read, including a cap inside
  // the Pages preview.
  partial_ = false;
  try {
    util::StatusOr<ZipPtr> opened = OpenArchive(path);
    if (!opened.ok()) return opened.status();
    ZipPtr zip = std::move(*opened);
    zip_int64_t count = Zip().zip_get_num_entries(zip.get(), 0);
    // An archive with no items, or whose count cannot be read, gives empty text and OK.
    if (count <= 0) return util::Status::OK();

    std::vector<ListedItem> listed;
    size_t inflated = 0;  // item bytes read so far
    std::string data;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); i++) {
      const char* name = Zip().zip_get_name(zip.get(), i, ZIP_FL_ENC_GUESS);
      if (!name) return ZipFailure(Zip().zip_get_error(zip.get()));
      // Listing inflates nothing. Every item is recorded, with a leading "./" removed.
      if (kind == FTI_ARCHIVE) {
        std::string_view shown = name;
        if (shown.substr(0, 2) == "./") shown.remove_prefix(2);
        ListedItem item{std::string(shown), {}, {}};
        if (display) {
          zip_stat_t st;
          Zip().zip_stat_init(&st);
          // When the stat fails or records no modification time, the value 0 is used.
          time_t when = Zip().zip_stat_index(zip.get(), i, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME)
                            ? st.mtime
                            : 0;
          // A zip item records one time; it stands for both columns.
          item.modified = CFileTimeConvert::FromFT(CFileTimeConvert::ToFT(when));
          item.created = item.modified;
        }
        listed.push_back(std::move(item));
        continue;
      }
      const char* wanted = kind == FTI_DOCX ? "document.xml"
                           : kind == FTI_OO ? "content.xml"
                           : kind == FTI_PAGES ? "Preview.pdf"
                                               : nullptr;
      // An e-book (.epub) is read with the open documents: its chapters are
      // the XHTML items, in the order of the archive.
      const bool chapter = kind == FTI_OO && IsChapter(name);
      // Any other kind only reads items whose base name matches `wanted`. With no wanted name and
      // no chapter, nothing is read.
      if (!chapter && (!wanted || !BaseNameIs(name, wanted))) continue;
      if (inflated >= fulltext::kMaxInflatedTotal) {
        partial_ = true;
        break;
      }
      // The cap is the smaller of the per-item limit and what the file total has left, so the
      // total never passes kMaxInflatedTotal. For example, with 240 MiB read so far an item may
      // add only 16 MiB.
      size_t cap = std::min(fulltext::kMaxInflatedItem, fulltext::kMaxInflatedTotal - inflated);
      util::StatusOr<ItemRead> got = ReadItem(zip.get(), i, cap, data);
      if (!got.ok()) return got.status();
      if (*got == ItemRead::kCapped) partial_ = true;
      inflated += data.size();
      if (kind == FTI_PAGES) {
        std::string preview;
        // The Pages preview is a PDF read from memory by the PDF reader.
        util::Status read = pdf_->ReadBuffer(data, preview);
        if (!read.ok()) return read;
        if (pdf_->WasPartial()) partial_ = true;
        // Every '!' in the preview text is replaced by a blank.
        for (char& c : preview)
          if (c == '!') c = ' ';
        text += preview;
      } else if (chapter) {
        // A chapter the parser gives up on adds no text; the others still count.
        fulltext::MarkupToText(data, fulltext::MarkupKind::kHtml, text).IgnoreError();
      } else {
        ParseXml(data, kind, text);
      }
      // Each item read is followed by a line end, whatever its kind.
      text += "\r\n";
    }
    if (kind == FTI_ARCHIVE) {
      FormatListing(listed, display, text);
      if (listed.empty()) return util::Status::NotFound("");
    }
    return util::Status::OK();
  } catch (const std::bad_alloc&) {
    // An allocation failure anywhere drops the text read so far and frees its memory.
    text.clear();
    text.shrink_to_fit();
    return fulltext::OutOfMemory();
  }
}
