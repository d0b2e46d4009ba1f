// The readers of the kinds that live in files of their own, plugged into
// every indexer at construction. Kinds 100, 400, 401, 700, 800-803 and 1000
// are read by FileLoad itself; a kind with no reader here reads as not
// opened.
#include "fulltext/FullTextIndexer.h"
#include "fulltext/PstIndexer.h"

void CFullTextIndexer::_InstallReaders() {
  // One SetReader(<kind>, <reader>) line per reader.
  SetReader(FTI_PST, CPstIndexer::MakeReader());
}
