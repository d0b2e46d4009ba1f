// The tool roles on the terminal: the analysis charts of the opened index,
// and the tools that need no index: the whois lookup, the duplicate finder
// and the checksum tool.
#include "startup/ToolRoles.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/Terminal.h"
#include "startup/Scrying2App.h"
#include "tools/AnalysisRole.h"
#include "tools/ChecksumTool.h"
#include "tools/DlgToolFindDups.h"
#include "tools/WhoisRole.h"
#include "util/ProgramNames.h"

int CScrying2App::DoAnalysisRole() {
  util::StatusOr<AnalysisOptions> options = ParseAnalysisOptions(args_);
  if (!options.ok()) {
    std::fprintf(stderr, "%s: %s\n", kExeName, options.status().message().c_str());
    return kExitInvalidArgs;
  }
  AnalysisRoleContext ctx;
  ctx.db = &db_;
  ctx.registry = registry_;
  const int columns = platform::TerminalColumns(STDOUT_FILENO);
  // A width of zero or less from the terminal query falls back to 80 columns.
  ctx.columns = columns > 0 ? columns : 80;
  // Progress is drawn on stderr only when stderr is a terminal.
  ctx.progressOnTerminal = isatty(STDERR_FILENO);
  int rc = RunAnalysisRole(ctx, *options, std::cout, std::cerr);
  // RunAnalysisRole's 2 maps to kExitInvalidArgs, 0 to kExitOk, and any other value to
  // kExitFailed.
  return rc == 0 ? kExitOk : rc == 2 ? kExitInvalidArgs : kExitFailed;
}

int CScrying2App::WhoIsRole() {
  util::StatusOr<std::string> query = ParseWhoisQuery(args_, command_.commandArg);
  if (!query.ok()) {
    std::fprintf(stderr, "%s: %s\n", kExeName, query.status().message().c_str());
    return kExitInvalidArgs;
  }
  WhoisRoleContext ctx;
  ctx.registry = registry_;
  // The result sound needs both the srchBeepOnRes setting and a terminal on stderr.
  ctx.sound = settings_.srchBeepOnRes && isatty(STDERR_FILENO);
  return RunWhoisRole(ctx, args_, *query, std::cout, std::cerr) == 0 ? kExitOk : kExitFailed;
}

const std::vector<std::string>& ToolValueOptionNames() {
  // The list is built once, on the first call: checksum names first, then the duplicate finder's.
  // A name that is in both lists appears twice.
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names = ChecksumValueOptionNames();
    for (const std::string& n : FindDupsValueOptionNames()) names.push_back(n);
    return names;
  }();
  return kNames;
}

int CScrying2App::FindDupsRole() {
  // Every piece but the option itself: the folder and the switches.
  std::vector<std::string> pieces;
  std::string piece;
  bool optionSeen = false;
  for (int i = 0; args_.Get(i, piece); ++i) {
    // Only the first piece matching the option is dropped. A later identical piece is kept, as are
    // all other non-empty pieces.
    if (!optionSeen && MComLineArg::IsOption(piece, "FindDups")) {
      optionSeen = true;
      continue;
    }
    if (piece.empty()) continue;
    pieces.push_back(piece);
  }
  std::string format;
  // formatGiven tells an absent option apart from one given with an empty value.
  const bool formatGiven = args_.GetValueOption("format", format);
  util::StatusOr<FindDupsArgs> tool = ParseFindDupsArgs(pieces, format, formatGiven);
  if (!tool.ok()) {
    std::fprintf(stderr, "%s: %s\n", kExeName, tool.status().message().c_str());
    return kExitInvalidArgs;
  }
  log_.WriteAppLog("CDlgToolFindDups: " + tool->options.folder);
  return RunFindDupsTool(*tool, std::cin, std::cout, std::cerr);
}

int CScrying2App::ChecksumRole() {
  ChecksumToolArgs tool;
  std::string piece;
  // Reading starts at index 1, past the option. The first piece becomes the file, and any second
  // piece ends the role with kExitInvalidArgs.
  for (int i = 1; args_.Get(i, piece); ++i) {
    if (i > 1) {
      std::fprintf(stderr, "%s: unexpected argument: %s\n", kExeName, piece.c_str());
      return kExitInvalidArgs;
    }
    tool.file = piece;
  }
  std::string value;
  // The algorithm keeps the default in ChecksumToolArgs unless the option is given.
  if (args_.GetValueOption("algorithm", value)) tool.algorithm = value;
  tool.formatGiven = args_.GetValueOption("format", tool.format);
  tool.verifyGiven = args_.GetValueOption("verify", tool.verify);
  return RunChecksumTool(tool, std::cout, std::cerr);
}
