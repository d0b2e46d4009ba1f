// The fixed table of reader kinds and the names derived from it.
#include "readers/FullTextTypes.h"

#include <strings.h>

#include <algorithm>
#include <iterator>

namespace {

struct Kind {
  int id;
  const char* name;
};

// kKinds is the one list behind the ids, the names and the rows, and its order is the row order;
// each id appears once.
constexpr Kind kKinds[] = {
    {FTI_NONE, ":none"},         {FTI_ASCII, ":ascii"},     {FTI_ACROBAT, ":acrobat"},
    {FTI_EXCEL, ":excel"},       {FTI_POWERPOINT, ":powerpoint"}, {FTI_WORD, ":word"},
    {FTI_BINEXE, ":binexe"},     {FTI_BINDOC, ":bindoc"},   {FTI_MEDIA, ":media"},
    {FTI_IFILTER, ":ifilter"},   {FTI_DOCX, ":docx"},       {FTI_ARCHIVE, ":archive"},
    {FTI_OO, ":oo"},             {FTI_PAGES, ":pages"},     {FTI_PDF, ":pdf"},
    {FTI_PST, ":pst"},
};

// This is a linear search; an id not in the list, such as 999, gives nullptr.
const Kind* FindKind(int id) {
  for (const Kind& k : kKinds)
    if (k.id == id) return &k;
  return nullptr;
}

}  // namespace

CFullTextTypes::CFullTextTypes() {
  rows_.reserve(std::size(kKinds));
  for (const Kind& k : kKinds) rows_.push_back(Row{k.id, k.name, {}, {}});
}

bool CFullTextTypes::GetTypeId(const std::string& name, int& id) const {
  for (const Kind& k : kKinds) {
    // Case is ignored, so ":PDF" gives 1000, but the colon is part of the name and "pdf" is not
    // found.
    if (strcasecmp(k.name, name.c_str()) == 0) {
      id = k.id;
      return true;
    }
  }
  return false;
}

const char* CFullTextTypes::EncodingName(int encoding) {
  switch (encoding) {
    case TE_ASCII: return ":ascii";
    case TE_UNICODE16B: return ":unicode16b";
    case TE_UNICODE16L: return ":unicode16l";
    case TE_UNICODE8: return ":unicode8";
    default: return ":unicodeother";
  }
}

void CFullTextTypes::GetTypeDesc(std::string& text, int kind, int encoding, bool display) const {
  // Only for FTI_ASCII does the encoding replace the kind's name. Kind 100 with encoding 2 and
  // `display` gives "text (:unicode16l)". Other kinds ignore both `encoding` and `display`.
  if (kind == FTI_ASCII) {
    text = EncodingName(encoding);
    if (display) text = "text (" + text + ")";
    return;
  }
  const Kind* k = FindKind(kind);
  text = k ? k->name : ":unknown";
}

// Unknown ids become 0 (FTI_NONE); for example, Sanitize(999) is 0.
int CFullTextTypes::Sanitize(int id) { return FindKind(id) ? id : 0; }

bool CFullTextTypes::IsAudioFileExt(const std::string& ext) {
  // The dot is part of the match, so "mp3" without it is false.
  for (const char* audio : {".mp3", ".mid", ".wav", ".wma"})
    if (strcasecmp(ext.c_str(), audio) == 0) return true;
  return false;
}

const CFullTextTypes::Row* CFullTextTypes::Find(int id) const {
  auto it = std::find_if(rows_.begin(), rows_.end(), [id](const Row& r) { return r.id == id; });
  return it == rows_.end() ? nullptr : &*it;
}

bool CFullTextTypes::SetDescription(int id, const std::string& desc, const std::string& overview) {
  for (Row& r : rows_) {
    if (r.id == id) {
      r.desc = desc;
      r.overview = overview;
      return true;
    }
  }
  return false;
}
