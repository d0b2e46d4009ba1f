// The "words" action of the Paths command: shows or changes how the index
// splits words, by the byte classes (the default) or as words of every
// language ("Unicode words"). A change empties the index's words and marks
// every file changed, so the next reindex reads all of them again.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class MAdoDb;

// `args` are what follows "words": nothing (show), or one of "unicode",
// "on", "bytes", "off". Exit code 0 done, 1 failed, 2 bad arguments.
int RunWordsCommand(MAdoDb& db, const std::vector<std::string>& args, std::ostream& out);

// The line that says how the index splits words.
std::string WordsSettingText(bool unicode);
