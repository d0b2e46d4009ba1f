// Showing and changing the index's word splitting.
#include "index/WordsCommand.h"

#include <cstdio>
#include <ostream>

#include "db/AdoDb.h"
#include "fulltext/UnicodeWordsSetting.h"
#include "paths/PathText.h"
#include "util/DisplayText.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

std::string WordsSettingText(bool unicode) {
  return unicode ? "Words: Unicode words (letters and digits of every script, folded, also without accents)"
                 : "Words: ASCII letters and digits (the default; other characters separate words)";
}

int RunWordsCommand(MAdoDb& db, const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) {
    out << WordsSettingText(ReadUnicodeWords(db)) << "\n";
    return 0;
  }
  const std::string& choice = args[0];
  bool on = false;
  if (args.size() == 1 && (pathtext::EqualNoCase(choice, "unicode") || pathtext::EqualNoCase(choice, "on")))
    on = true;
  else if (!(args.size() == 1 && (pathtext::EqualNoCase(choice, "bytes") || pathtext::EqualNoCase(choice, "off")))) {
    std::fprintf(stderr, "%s: /Paths words takes unicode (on) or bytes (off)\n", kExeName);
    return 2;
  }
  if (db.IsReadOnly()) {
    std::fprintf(stderr, "%s: the word splitting cannot be changed: the index is read-only here\n", kExeName);
    return 1;
  }
  const util::StatusOr<bool> changed = ChangeUnicodeWords(db, on);
  if (!changed.ok()) {
    std::fprintf(stderr, "%s: the word splitting was not changed: %s\n", kExeName,
                 DisplayText(changed.status().message()).c_str());
    return 1;
  }
  out << WordsSettingText(on) << "\n";
  if (!*changed) return 0;
  int files = 0;
  db.QueryOneInt("SELECT COUNT(*) FROM Uri", files, Report::kSilent);
  if (files > 0)
    out << StrFormat(
        "The words of the index were cleared. Run \"%s /Reindex\" to read every file again; until then searches "
        "find files by name only. A running auto-index monitor keeps the old splitting until it is restarted.\n",
        kExeName);
  return 0;
}
