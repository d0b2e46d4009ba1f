// What the command line asks of the search screen: the folder (or file)
// of the role, the "--name value" options of a search and whether the
// search runs once and prints its result or opens the prompt.
//
//   Lookwise56 /Search [FOLDER] --text "SEARCH TEXT" [--name PATTERN]
//              [--domain GROUP] [--ext .pdf] [--max N] [--format table|tsv|json]
//   Lookwise56 /SearchFile FILE[::SEARCH TEXT]
#pragma once

#include <string>
#include <vector>

#include "ui/SearchOutput.h"
#include "util/Status.h"

class MComLineArg;
struct StartupCommand;

struct SearchOptions {
  std::string folder;      // the folder of /Search ("" for every folder)
  std::string file;        // the file of /SearchFile
  bool hasText = false;    // --text (or the text after "::") was given
  std::string text;
  bool hasName = false;
  std::string name;        // file-name pattern, '*' and '?' as wildcards
  std::string domain;      // a file-type group, by number or name
  std::string ext;         // ".pdf": keep only rows of this extension
  int maxRows = 0;         // 0: the setting "OptMaxRows"
  bool formatGiven = false;
  eOutputFormat format = eOutputFormat::kTable;

  // A search runs once and its result is printed when there is something
  // to search for or a format to print in; otherwise the prompt opens with
  // the folder, group and row limit as its starting settings.
  bool OneShot() const { return hasText || hasName || !ext.empty() || formatGiven; }
};

// The largest row limit a search takes.
constexpr int kMaxSearchRows = 40000;

// The names of the "--name value" options of a search (without dashes).
const std::vector<std::string>& SearchValueOptionNames();

// Reads the options of the search roles (Search, SearchFile and the
// interactive ones) from the command line already classified into `cmd`.
// Invalid argument for an option without its value, an argument the role
// does not take, a format or row limit that cannot be read, or --name
// together with --domain.
util::StatusOr<SearchOptions> ParseSearchOptions(const MComLineArg& args, const StartupCommand& cmd);
