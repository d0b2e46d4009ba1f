// Showing and changing the index's word splitting.
#include "index/WordsCommand.h"

#include <cstdio>
#include <ostream>

#include "db/AdoDb.h"
#include "fulltext/UnicodeWordsSetting.h"
#include "paths/PathText.h"
#include "platform/Messages.h"
#include "util/DisplayText.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

std::string WordsSettingText(bool unicode) {
  return unicode ? "Words: Unicode words (letters and digits of every script, folded, also without accents)"
                 : "Words: ASCII letters and digits (the default; other characters separate words)";
}

// Exactly one argument is accepted: "on extra" and other pairs exit with 2, like an unknown word.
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
  // Arguments are checked first, so a bad argument exits with 2 even on a read-only index.
  // ChangeWordSplitting checks read-only too; this check gives the command its own message.
  if (db.IsReadOnly()) {
    std::fprintf(stderr, "%s: the word splitting cannot be changed: the index is read-only here\n", kExeName);
    return 1;
  }
  const util::StatusOr<WordSplittingChange> change = ChangeWordSplitting(db, on);
  if (!change.ok()) {
    std::fprintf(stderr, "%s: the word splitting was not changed: %s\n", kExeName,
                 DisplayText(change.status().message()).c_str());
    return 1;
  }
  out << WordsSettingText(on) << "\n";
  // The notice stays empty when nothing changed or when the index holds no files.
  if (!change->notice.empty()) out << change->notice << "\n";
  return 0;
}

// When the index already splits words the requested way, `changed` is false. No broadcast or count
// follows.
util::StatusOr<WordSplittingChange> ChangeWordSplitting(MAdoDb& db, bool unicode) {
  if (db.IsReadOnly()) return util::Status::InvalidArgument("the index is read-only here");
  const util::StatusOr<bool> changed = ChangeUnicodeWords(db, unicode);
  if (!changed.ok()) return changed.status();
  WordSplittingChange change;
  change.changed = *changed;
  if (!change.changed) return change;
  // The monitor reads the setting again with its paths.
  platform::BroadcastMessage(kMsgPathsChange, 0, 0);
  int files = 0;
  // A failed count leaves `files` at 0, so no notice is given.
  db.QueryOneInt("SELECT COUNT(*) FROM Uri", files, Report::kSilent);
  if (files > 0)
    change.notice = StrFormat(
        "The words of the index were cleared. Run \"%s /Reindex\" to read every file again; until then searches "
        "find files by name only.",
        kExeName);
  return change;
}
