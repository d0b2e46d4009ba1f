// What the updater compares: four-part version numbers, the version file on
// the update server, and the version recorded in the Lookwise56 program
// file.
#pragma once

#include <array>
#include <string>

// "5.6.1.0": four dot-separated numbers. A text with fewer than three dots
// does not parse; each part is read by its leading digits (what follows
// them is ignored, no digits read as 0).
bool ParseVersion(const std::string& text, std::array<int, 4>* parts);

// Whether the local version is current against the remote one: greater at
// the first part that differs, or equal in all four. When either does not
// parse, the local version is not current (so the update is offered).
bool IsVersionCurrent(const std::string& local, const std::string& remote);

// The version file's name on the servers (the misspelling is the name).
inline constexpr const char* kVersionFileName = "Lastest_Version_Lookwise_v56.txt";

// The version file: only the text before the first "#" counts. It must
// begin with "Release=" and hold the release version, a free-text date and
// the installer's file name, separated by "*"; a fourth field may give the
// installer's SHA-256 (64 hex digits). Older files have three fields.
struct UpdateConfig {
  std::string version;
  std::string date;
  std::string installer;
  std::string sha256;  // lower case; "" when the file gives none
};

// The text that counts: up to the first "#"; "" when there is no "#".
std::string VersionFileLine(const std::string& text);

// False (with a reason in `error`) when the text does not hold a release
// line. The installer name must be a plain file name: no "/", no leading
// ".", no control bytes, since it becomes a local file name and part of a
// location.
bool ParseUpdateConfig(const std::string& text, UpdateConfig* config, std::string* error);

// Text from a server as it may reach people's screens and the log: each
// control byte is written "\xNN".
std::string PrintableText(const std::string& text);

// The version in the version record of a Lookwise56 program file; "" when
// the file cannot be read or holds no record.
std::string ReadProgramFileVersion(const std::string& programFile);
