// What a failed database call does besides returning its failure: one
// named choice instead of a pair of flags at the end of every call.
#pragma once

enum class Report {
  kShow,    // the error box (diagnostics on request), the SQL log and the always-on log
  kLog,     // only the always-on log, the statement with its error
  kSilent,  // nothing: the caller deals with the failure
};
