// The readers of the indexer that choose by the file rather than by the
// kind alone: the markup types of the filter kind and the one file inside a
// .gz.
#include "fulltext/FullTextIndexer.h"

#include "readers/GzipReader.h"
#include "readers/MarkupText.h"
#include "readers/TextSniff.h"

namespace {

// The extension of a file name (with its period), "" when it has none; a
// leading period alone (".profile") is no extension.
std::string ExtensionOfName(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= start) return std::string();
  return name.substr(dot);
}

}  // namespace

void CFullTextIndexer::ReadFilterKind(FtsLoad& load) {
  std::string& text = load.text.str();
  if (fulltext::IsMarkupExtension(load.ext) && !filterReader_.HasCommandFor(load.ext)) {
    load.status = markupReader_.OpenReadAll(load.path, load.ext, text);
    load.opened = load.status.ok();
    return;
  }
  load.status = filterReader_.OpenReadAll(log_, load.hashSize, load.path, load.ext, text, load.display != nullptr, false);
  load.opened = load.status.ok();
}

void CFullTextIndexer::ReadGzip(FtsLoad& load) {
  std::string& text = load.text.str();
  std::string data;
  bool capped = false;
  load.status = fulltext::InflateGzipFile(load.path, data, capped);
  if (!load.status.ok()) {
    load.opened = false;
    return;
  }
  const std::string innerExt = ExtensionOfName(fulltext::GzipInnerName(load.path));
  int maxKb = 0;
  int kind = GetFtsAppId(innerExt, maxKb);
  if (kind == FTI_NONE && DetermineLoader(innerExt) == FTI_NONE &&
      fulltext::LooksLikeText(std::string_view(data).substr(0, fulltext::kSniffBytes),
                              data.size() > fulltext::kSniffBytes))
    kind = FTI_ASCII;
  load.opened = true;
  switch (kind) {
    case FTI_ASCII:
      fulltext::DecodeTextBytes(data, text, load.encoding);
      break;
    case FTI_IFILTER:
      if (fulltext::IsMarkupExtension(innerExt)) {
        fulltext::MarkupKind markup =
            fulltext::IsHtmlExtension(innerExt) ? fulltext::MarkupKind::kHtml : fulltext::MarkupKind::kXml;
        load.status = fulltext::MarkupToText(data, markup, text);
        load.opened = load.status.ok();
      }
      break;
    case FTI_PDF:
      load.status = pdfReader_.ReadBuffer(data, text);
      load.opened = load.status.ok();
      break;
    default:
      // Other types inside a .gz (an archive, a picture) keep their name
      // words only.
      break;
  }
}
