// Where the program keeps its files on this machine: the per-user data
// folder (the program folder, DBPath), the per-user configuration folder of
// the registry store, the private runtime folder of locks and the message
// bus, and the temporary folder.
#pragma once

#include <string>

#include "util/Status.h"

namespace platform {

// $LOOKWISE_HOME, else $XDG_DATA_HOME/Lookwise5.6/, else
// ~/.local/share/Lookwise5.6/; always ends in "/". Not created here.
std::string DataFolder();
// $XDG_CONFIG_HOME/Quenwick/, else ~/.config/Quenwick/; ends in "/".
std::string RegistryFolder();
// $XDG_RUNTIME_DIR/Lookwise5.6/; when the variable is unset (a cron job, a
// service), /run/user/<uid>/Lookwise5.6/ if that folder exists and is this
// user's, so a desktop session and a job of the same user meet the same
// locks and bus; else /tmp/Lookwise5.6-<uid>/. Created with mode 0700 and
// checked to belong to this user. Ends in "/". A failure says why the folder
// cannot be made safe (its value is then "").
util::StatusOr<std::string> RuntimeFolder();
// The base of the runtime folder: $XDG_RUNTIME_DIR, else `runUser` +
// "<uid>/" when that is a real folder owned by this user, else "" (then the
// folder in /tmp is used). Ends in "/" when not empty.
std::string RuntimeBase(const std::string& runUser = "/run/user/");
// $TMPDIR or /tmp/, ending in "/".
std::string TempFolder();
// The process's current folder, ending in "/".
std::string CurrentFolder();
// Full path of the running executable.
std::string ExecutablePath();

}  // namespace platform
