// The readers of the kinds that live in files of their own, plugged into
// every indexer at construction (Outlook data files, PDF pages through
// Poppler, Word, Excel and PowerPoint documents through the office program). Kinds 100, 400, 401, 700, 800-803 and 1000
// are read by FileLoad itself; a kind with no reader here reads as not
// opened.
#include "readers/AcrobatReader.h"
#include "fulltext/FullTextIndexer.h"
#include "readers/OfficeReaders.h"
#include "fulltext/PstIndexer.h"

void CFullTextIndexer::InstallReaders() {
  // One SetReader(<kind>, <reader>) line per reader.
  SetReader(FTI_PST, CPstIndexer::MakeReader());
  auto acrobat = std::make_shared<CAcroMgr>();
  SetReader(FTI_ACROBAT, [acrobat](CFullTextIndexer& indexer, FtsLoad& load) {
    std::string& text = load.text.str();
    load.status = acrobat->OpenReadAll(load.path, text, indexer.GetAppName());
    load.opened = load.status.ok();
    load.text.SetValidLength(static_cast<int>(text.size()));
    return true;
  });

  // Word, Excel and PowerPoint share one office program, started on the
  // first such document and kept as long as the indexer.
  auto office = std::make_shared<fulltext::COfficeProcess>();
  auto word = std::make_shared<CWordMgr>(office);
  auto excel = std::make_shared<CExcelMgr>(office);
  auto ppt = std::make_shared<CPptMgr>(office);
  auto done = [](FtsLoad& load, util::Status read) {
    load.status = std::move(read);
    load.opened = load.status.ok();
    load.text.SetValidLength(static_cast<int>(load.text.str().size()));
    return true;
  };
  SetReader(FTI_WORD, [word, done](CFullTextIndexer&, FtsLoad& load) {
    return done(load, word->OpenReadAll(load.path, load.text.str(), load.ext));
  });
  SetReader(FTI_EXCEL, [excel, done](CFullTextIndexer&, FtsLoad& load) {
    return done(load, excel->OpenReadAll(load.path, load.text.str()));
  });
  SetReader(FTI_POWERPOINT, [ppt, done](CFullTextIndexer&, FtsLoad& load) {
    return done(load, ppt->OpenReadAll(load.path, load.text.str(), load.display != nullptr));
  });
}
