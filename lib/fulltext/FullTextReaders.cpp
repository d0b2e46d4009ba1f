// The readers of the kinds that live in files of their own, plugged into
// every indexer at construction (Outlook data files, PDF pages through
// Poppler). Kinds 100, 400, 401, 700, 800-803 and 1000
// are read by FileLoad itself; a kind with no reader here reads as not
// opened.
#include "fulltext/AcrobatReader.h"
#include "fulltext/FullTextIndexer.h"
#include "fulltext/PstIndexer.h"

void CFullTextIndexer::_InstallReaders() {
  // One SetReader(<kind>, <reader>) line per reader.
  SetReader(FTI_PST, CPstIndexer::MakeReader());
  auto acrobat = std::make_shared<CAcroMgr>();
  SetReader(FTI_ACROBAT, [acrobat](CFullTextIndexer& indexer, FtsLoad& load) {
    std::string& text = load.text.str();
    load.opened = acrobat->OpenReadAll(load.path, text, load.error, indexer.GetAppName());
    load.text.SetValidLength(static_cast<int>(text.size()));
    return true;
  });
}
