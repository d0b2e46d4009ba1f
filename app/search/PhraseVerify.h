// Deep searching: the index keeps word counts, not positions, so a search
// for a quoted phrase first finds the files that hold all of its words;
// here the file of each result row is opened and the row removed from the
// results when the file does not hold every phrase. Plain text files are scanned directly; other kinds
// are read through the indexer's readers.
#pragma once

#include <string>
#include <vector>

#include "progress/DlgProgress.h"
#include "resultlist/SearchResults.h"
#include "search/PhraseTextSearch.h"
#include "util/Maps.h"

class CFullTextIndexer;
class CLogMgr;

// How the progress window of a long verification is shown.
struct PhraseProgressOptions {
  ProgressOutput output;   // default: on stderr when it is a terminal
  ProgressDialogHook hook; // sees every message of the window (may be empty)
};

// Rows verified without a progress window.
constexpr int kDeepSearchQuietRows = 36;
constexpr const char* kDeepSearchTitle = "Lookwise 5.6 - Deep Searching...";

// Visits the rows of `results` from the last to the first and removes each
// row whose file is gone, cannot be read or lacks a phrase; each removed
// row's recordset position is recorded in `removedRows`, so a reload of the
// same result leaves it out. `phrases` are lower case. The indexer gives the
// reader kind of each extension and reads files that are not plain text;
// `textReader` scans plain text files. More than 36 rows show a progress
// window whose Cancel removes every row not yet verified. True when a row
// was removed.
bool _DelNonMatchQuotes(CSearchResults& results, CMapIntToInt& removedRows, CLogMgr* log,
                        const std::vector<std::string>& phrases, CFullTextIndexer& indexer,
                        CTextFileSearch& textReader, const PhraseProgressOptions& progress = {});

// The same check for rows already in the order they are shown: verifies
// from the first row on and stops once `wanted` rows passed, so a search
// that shows N rows reads about N files however many rows hold the words;
// the rows after the last one read stay, unverified. Cancel removes every
// row not verified yet. True when a row was removed.
bool DelNonMatchQuotesFirst(CSearchResults& results, CMapIntToInt& removedRows, CLogMgr* log,
                            const std::vector<std::string>& phrases, int wanted, CFullTextIndexer& indexer,
                            CTextFileSearch& textReader, const PhraseProgressOptions& progress = {});

// Whether `phrase` occurs in `text` with a blank (or the end of the text)
// right after its first occurrence.
bool PhraseAtFirstOccurrence(const std::string& text, const std::string& phrase);
