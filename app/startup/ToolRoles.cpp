// The tool roles on the terminal: the analysis charts of the opened index
// and the whois lookup (which needs no index).
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/Terminal.h"
#include "startup/Scrying2App.h"
#include "tools/AnalysisRole.h"
#include "tools/WhoisRole.h"
#include "util/ProgramNames.h"

int CScrying2App::_AnalysisRole() {
  AnalysisOptions options;
  std::string error;
  if (!ParseAnalysisOptions(args_, options, error)) {
    std::fprintf(stderr, "%s: %s\n", kExeName, error.c_str());
    return kExitInvalidArgs;
  }
  AnalysisRoleContext ctx;
  ctx.db = &db_;
  ctx.registry = registry_;
  const int columns = platform::TerminalColumns(STDOUT_FILENO);
  ctx.columns = columns > 0 ? columns : 80;
  ctx.progressOnTerminal = isatty(STDERR_FILENO);
  int rc = RunAnalysisRole(ctx, options, std::cout, std::cerr);
  return rc == 0 ? kExitOk : rc == 2 ? kExitInvalidArgs : kExitFailed;
}

int CScrying2App::_WhoIsRole() {
  std::string query, error;
  if (!ParseWhoisQuery(args_, command_.commandArg, query, error)) {
    std::fprintf(stderr, "%s: %s\n", kExeName, error.c_str());
    return kExitInvalidArgs;
  }
  WhoisRoleContext ctx;
  ctx.registry = registry_;
  ctx.sound = settings_.srchBeepOnRes && isatty(STDERR_FILENO);
  return RunWhoisRole(ctx, args_, query, std::cout, std::cerr) == 0 ? kExitOk : kExitFailed;
}
