// The PostgreSQL client library, loaded when the first server connection
// is opened rather than at start: a process that only uses the embedded
// index never loads libpq (nor the Kerberos, LDAP and TLS libraries it pulls
// in). The functions the server engine calls are looked up by name; their
// types come from libpq's own header, so a change there fails the build.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "util/Status.h"

namespace lwdb {

// The client functions in use, named without their "PQ" prefix.
#define LW_PQ_FUNCTIONS(X)                                                                                  \
  X(connectdb) X(finish) X(status) X(transactionStatus) X(errorMessage) X(host) X(port) X(db)              \
  X(setNoticeProcessor) X(exec) X(execParams) X(prepare) X(execPrepared) X(sendQuery) X(getResult)         \
  X(resultStatus) X(resultErrorField) X(ntuples) X(nfields) X(fname) X(ftype) X(cmdTuples) X(getvalue)     \
  X(getlength) X(getisnull) X(clear) X(parameterStatus)

// The table platform::LoadOnce fills (see platform/LazyLibrary.h), with the
// members named without the prefix.
struct PqApi {
#define LW_PQ_MEMBER(name) decltype(&::PQ##name) name = nullptr;
#define LW_PQ_SYMBOL(name) "PQ" #name,
#define LW_PQ_ONE(name) +1
#define LW_PQ_BIND(name) name = reinterpret_cast<decltype(name)>(addresses[i++]);
  LW_PQ_FUNCTIONS(LW_PQ_MEMBER)
  static constexpr size_t kCount = 0 LW_PQ_FUNCTIONS(LW_PQ_ONE);
  static constexpr const char* kSymbols[kCount] = {LW_PQ_FUNCTIONS(LW_PQ_SYMBOL)};
  void Bind(void* const* addresses) {
    size_t i = 0;
    LW_PQ_FUNCTIONS(LW_PQ_BIND)
  }
#undef LW_PQ_BIND
#undef LW_PQ_ONE
#undef LW_PQ_SYMBOL
#undef LW_PQ_MEMBER
};

// The library's file: $LOOKWISE_LIBPQ when set (another build of the
// client), else the client library the build linked against, as the
// dynamic linker finds it.
std::string PqLibraryName();

// Loads the library and its functions once per process; later calls give
// the first call's outcome: a failure (saying what is missing and how to
// get it) when the library or one of its functions cannot be loaded.
util::StatusOr<const PqApi*> LoadPq();

// The loaded functions; only valid once LoadPq succeeded, which every open
// server connection has.
const PqApi& Pq();

}  // namespace lwdb
