// The Paths command: listing and editing the path lists.
#include "index/PathsCommand.h"

#include <cstdio>
#include <filesystem>
#include <ostream>

#include "cmdline/ComLineArg.h"
#include "db/AdoDb.h"
#include "index/MapPath.h"
#include "index/PathDefaults.h"
#include "index/WordsCommand.h"
#include "paths/PathMgr.h"
#include "paths/PathText.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "util/DisplayText.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadArgs = 2;

// Errors and lists quote folders as the user or the index holds them: they
// are shown cleaned, so a name cannot send the terminal a sequence.
void PrintError(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kExeName, DisplayText(text).c_str()); }

// Lists just loaded hold stored identities only; selected is a throwaway that FillList needs by
// reference, shared by both calls.
void PrintLists(const CMap_Path& paths, const CMap_Path& omits, std::ostream& out) {
  int selected = 0;
  std::vector<CMap_Path::ListRow> rows = paths.FillList(selected);
  out << "Index paths (" << rows.size() << "):\n";
  out << "     ID  Type     Exists  Path\n";
  for (const auto& r : rows)
    out << StrFormat("  %5d  %-7s  %-6s  %s\n", r.idxPathID, r.include.c_str(), r.exists.c_str(),
                     DisplayText(r.idxPath).c_str());
  rows = omits.FillList(selected);
  out << "Omit folders (" << rows.size() << "):\n";
  out << "     ID  Name\n";
  for (const auto& r : rows) out << StrFormat("  %5d  %s\n", r.idxPathID, DisplayText(r.idxPath).c_str());
}

// A sub-command word: "add", "-add" or "--add", in any case. A leading "/"
// is not taken, since that is a folder.
bool IsWord(const std::string& piece, const char* word) {
  // At most one leading pair of dashes or one dash is stripped: "--Exclude" matches "exclude",
  // "---add" becomes "-add" and does not match "add", and "/add" stays as it is.
  std::string own = piece;
  if (own.starts_with("--"))
    own.erase(0, 2);
  else if (own.starts_with("-"))
    own.erase(0, 1);
  return pathtext::EqualNoCase(own, word);
}

}  // namespace

std::string PathsCommandUsage() {
  // %1$s makes every line reuse the single argument, the executable's name.
  return StrFormat(
      "Usage:\n"
      "  %1$s /Paths                         list the index paths and omit folders\n"
      "  %1$s /Paths add FOLDER [--exclude]  index FOLDER (or, with --exclude, leave it out)\n"
      "  %1$s /Paths remove FOLDER           remove the index path FOLDER\n"
      "  %1$s /Paths omit NAME               never index folders named NAME\n"
      "  %1$s /Paths unomit NAME             remove the omit folder NAME\n"
      "  %1$s /Paths defaults                put back the default index paths and omit folders\n"
      "  %1$s /Paths words [unicode|bytes]   show or choose how words are split (a change needs /Reindex)\n",
      kExeName);
}

std::string NormaliseIndexPath(const std::string& folder) {
  // The shell has split the arguments already: blanks at either end belong
  // to the folder's name.
  const std::string& text = folder;
  // Empty text is returned as is, without a trailing separator. Example: in /home/u,
  // "docs/../work" becomes /home/u/docs/../work, then /home/u/work, then gets its trailing
  // separator. If absolute fails, the text is only normalised by name.
  if (text.empty()) return text;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(text, ec);
  if (ec) p = text;
  std::string out = p.lexically_normal().string();
  CFileHelper::EnsureTrailingBackSlash(out);
  return out;
}

util::StatusOr<bool> SavePathLists(MAdoDb& db, CMap_Path& paths, CMap_Path& omits, CPathMgr* mgr) {
  // Checked before any transaction, so a list emptied by the command, such as by removing its only
  // index path, writes nothing.
  if (paths.LiveCount() == 0) {
    platform::ShowMessageBox(kAppName, "", "At least one path must be included.  Please press [Add] or [Defaults].",
                             platform::MB_OK | platform::MB_ICONWARNING);
    return util::Status::InvalidArgument("");  // the box has said why
  }
  if (util::Status begun = db.Begin(); !begun.ok())
    return util::Status(begun.code(), "Cannot begin a transaction: " + begun.message() + "\r\n");
  // Both lists save inside the one transaction, index paths first, and their failed lines are
  // joined in that order.
  const CMap_Path::SaveResult savedPaths = paths.Save(&db);
  const CMap_Path::SaveResult savedOmits = omits.Save(&db);
  const bool changed = savedPaths.wrote || savedOmits.wrote;
  const std::string errors = savedPaths.status.message() + savedOmits.status.message();
  // A half-saved list would leave rules nobody chose: all or nothing.
  if (!errors.empty()) {
    db.RollbackTrans();
    return util::Status::DbError(errors);
  }
  if (util::Status committed = db.Commit(); !committed.ok()) {
    db.RollbackTrans();
    return util::Status(committed.code(), "Cannot commit: " + committed.message() + "\r\n");
  }
  // mgr is reloaded only after a commit that changed something, so the rules in memory are never
  // reloaded from a rolled-back write.
  if (changed && mgr) mgr->Reload(&db);
  return changed;
}

int RunPathsCommand(MAdoDb& db, CPathMgr& mgr, const std::vector<std::string>& args,
                    const std::string& programFolder, std::ostream& out) {
  // The words sub-command gets the remaining pieces before the path lists are read, so it does not
  // depend on them.
  if (!args.empty() && IsWord(args[0], "words"))
    return RunWordsCommand(db, std::vector<std::string>(args.begin() + 1, args.end()), out);
  CMap_Path paths(false), omits(true);
  if (!paths.LoadAll(&db) || !omits.LoadAll(&db)) {
    PrintError("cannot read the index paths: " + db.LastStatus().message());
    return kFailed;
  }
  // Listing changes nothing, so it comes before the read-only check and works on any index that
  // can be read.
  if (args.empty()) {
    PrintLists(paths, omits, out);
    return kDone;
  }

  const std::string& action = args[0];
  std::string value = args.size() > 1 ? args[1] : std::string();
  bool exclude = false;
  // Pieces from the third on may only be the exclude word: "add /data --exclude" sets it, while
  // "add /data extra" gives exit code 2.
  for (size_t i = 2; i < args.size(); ++i) {
    if (IsWord(args[i], "exclude")) {
      exclude = true;
    } else {
      PrintError("unexpected argument: " + args[i]);
      std::fputs(PathsCommandUsage().c_str(), stderr);
      return kBadArgs;
    }
  }
  bool needsValue = IsWord(action, "add") || IsWord(action, "remove") || IsWord(action, "omit") ||
                    IsWord(action, "unomit");
  // A value of blanks only counts as missing, yet add and remove pass on the untrimmed value,
  // since blanks belong to the folder's name.
  if (needsValue && pathtext::Trim(value).empty()) {
    PrintError("the " + action + " action needs a " +
               (IsWord(action, "omit") || IsWord(action, "unomit") ? "folder name" : "folder"));
    std::fputs(PathsCommandUsage().c_str(), stderr);
    return kBadArgs;
  }
  if (exclude && !IsWord(action, "add")) {
    PrintError("--exclude goes with add only");
    return kBadArgs;
  }

  // Whether the action writes is settled before it runs, so a read-only index refuses add, remove,
  // omit, unomit and defaults with code 1.
  const bool changes = needsValue || IsWord(action, "defaults");
  if (changes && db.IsReadOnly()) {
    PrintError("the index paths cannot be changed: the index " + db.GetBackend()->DataSource() +
               " is read-only here");
    return kFailed;
  }

  std::string done;
  if (IsWord(action, "add")) {
    std::string folder = NormaliseIndexPath(value);
    // Add shows its own "added earlier" box for a duplicate, so nothing more is printed here.
    if (!paths.Add(folder, exclude ? 0 : 1)) return kFailed;
    done = StrFormat("Added %s (%s)", folder.c_str(), exclude ? "Omit" : "Include");
  } else if (IsWord(action, "remove")) {
    std::string folder = NormaliseIndexPath(value);
    // The normalised form is tried first, then the text as typed, for an entry whose stored text
    // is not in normalised form.
    if (!paths.Remove(folder) && !paths.Remove(value)) {
      PrintError(folder + " is not an index path");
      return kFailed;
    }
    done = "Removed " + folder;
  } else if (IsWord(action, "omit") || IsWord(action, "unomit")) {
    std::string name = pathtext::Trim(value);
    // An omit folder is one name, matched wherever it lies.
    if (name.find('/') != std::string::npos) {
      PrintError("an omit folder is a folder name without \"/\": " + name);
      return kBadArgs;
    }
    if (IsWord(action, "omit")) {
      if (!omits.Add(name)) return kFailed;
      done = "Omitting folders named " + name;
    } else {
      if (!omits.Remove(name)) {
        PrintError(name + " is not an omit folder");
        return kFailed;
      }
      done = "No longer omitting folders named " + name;
    }
  } else if (IsWord(action, "defaults") && args.size() == 1) {
    BuildDefaultPaths(paths, omits, programFolder);
    done = "Default index paths and omit folders restored";
  } else {
    PrintError("unknown action: " + action);
    std::fputs(PathsCommandUsage().c_str(), stderr);
    return kBadArgs;
  }

  util::StatusOr<bool> wrote = SavePathLists(db, paths, omits, &mgr);
  if (!wrote.ok()) {
    // An empty message comes only from the refused empty list, whose box has said why, so nothing
    // is printed then.
    if (!wrote.status().message().empty()) PrintError("nothing saved:\n" + wrote.status().message());
    return kFailed;
  }
  // Others are told only when something was written. "defaults" on lists already at their defaults
  // revives every entry, writes nothing, and still prints its line with code 0; a failed broadcast
  // also ends in code 0.
  if (*wrote && !platform::BroadcastMessage(kMsgPathsChange, 0, 0))
    PrintError("saved, but the running instances could not be told");
  out << done << "\n";
  return kDone;
}
