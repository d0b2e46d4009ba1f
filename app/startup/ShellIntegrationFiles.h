// Desktop entry files, the form in which this desktop takes autostart
// entries, file-manager actions and KDE service menus: where the per-user
// ones live, how a program's path is quoted in an Exec line and how a
// string value is escaped, and writing or removing one file whole.
#pragma once

#include <string>

#include "util/Status.h"

namespace shellint {

// $XDG_CONFIG_HOME/, else ~/.config/ (a relative value counts as unset, as
// the base-directory rules say). Ends in "/".
std::string ConfigHome();
// $XDG_DATA_HOME/, else ~/.local/share/. Ends in "/".
std::string DataHome();

// Autostart entries run at logon: ConfigHome() + "autostart/".
std::string AutostartFolder();
// File-manager actions (the context menus of Caja, Nautilus with its
// actions extension, PCManFM, Thunar's importers): DataHome() +
// "file-manager/actions/".
std::string ActionsFolder();
// KDE service menus (Dolphin, Konqueror): DataHome() + "kio/servicemenus/".
std::string ServiceMenusFolder();

// One argument of an Exec line, always in double quotes: inside them `"`,
// "`", "$" and "\" take a backslash, and "%" is doubled so that it is not
// read as a field code. The result still needs StringValue before it goes
// into a file.
std::string ExecArg(const std::string& arg);
// A string value as a desktop entry file holds it: backslash, newline, tab
// and carriage return escaped ("\\", "\n", "\t", "\r").
std::string StringValue(const std::string& text);

// How far a write got when it failed.
enum class WriteStep {
  kDone,
  kOpen,   // the folder or the file could not be made
  kWrite,  // the text could not be written
  kClose,  // the file could not be closed or put in place
};

// The end of a write: kDone with an ok status, or the step that failed
// with the system's text in the status.
struct WriteResult {
  WriteStep step = WriteStep::kDone;
  util::Status status;
};

// Writes `text` to `path` with permission bits `mode`: into a temporary
// file next to it that is then renamed over `path`, so a reader never sees
// half a file. Creates the folder when missing.
WriteResult WriteWholeFile(const std::string& path, const std::string& text, unsigned mode);

// Deletes a file; ok also when it was not there.
[[nodiscard]] util::Status RemoveFile(const std::string& path);

}  // namespace shellint
