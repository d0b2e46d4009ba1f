// The "words" action of the Paths command: shows or changes how the index
// splits words, by the byte classes (the default) or as words of every
// language ("Unicode words"). A change empties the index's words and marks
// every file changed, so the next reindex reads all of them again. The
// first start and the window's configuration change it through the same
// ChangeWordSplitting, so all three say and do the same.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "util/Status.h"

class MAdoDb;

// `args` are what follows "words": nothing (show), or one of "unicode",
// "on", "bytes", "off". Exit code 0 done, 1 failed, 2 bad arguments.
int RunWordsCommand(MAdoDb& db, const std::vector<std::string>& args, std::ostream& out);

// The line that says how the index splits words.
std::string WordsSettingText(bool unicode);

// What a change of the word splitting did.
struct WordSplittingChange {
  bool changed = false;  // it split them the other way before: its words were cleared
  std::string notice;    // when files lost their words: run a reindex to read them again
};

// Makes the index split words of every language (`unicode`) or by the byte
// classes. A real change clears the words and marks every file changed
// (ChangeUnicodeWords) and tells a running auto-index monitor, which then
// splits the words of the files it indexes the new way.
util::StatusOr<WordSplittingChange> ChangeWordSplitting(MAdoDb& db, bool unicode);
