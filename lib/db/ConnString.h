// Connection strings: "Key=Value;Key=Value" texts as the connection file
// holds them. Reads tokens without regard to case, tells the embedded
// provider from the server one, turns a string into engine settings, and
// masks passwords before a string is logged or shown.
#pragma once

#include <string>

#include "db/Backend.h"

namespace connstr {

// Embedded engine providers: the original token and "SQLite"; the server
// ones: "SQLNCLI..." and "PostgreSQL".
inline constexpr const char* kProviderSqlCe = "Microsoft.SQLSERVER.CE.OLEDB.4.0";

// The value of `key` ("DATA SOURCE", "DATABASE", ...), matched without regard
// to case, up to the next ";" or the end, trimmed. False when absent.
bool GetToken(const std::string& conn, const std::string& key, std::string* value);

// Replaces the value of `key` (matched as GetToken matches it) by `value`,
// leaving the rest of the string as it is. False when `key` is absent.
bool SetToken(std::string& conn, const std::string& key, const std::string& value);

// True when the provider is the embedded engine's (either spelling).
bool IsEmbeddedProvider(const std::string& conn);
// True when the provider is a server's ("Provider=SQLNCLI" or
// "Provider=PostgreSQL").
bool IsServerProvider(const std::string& conn);

// Engine settings for a connection string; a failure (saying why) when the
// provider is unknown or a needed token is missing. The default embedded
// options map to SQLite settings: buffer size to the page cache, lock
// time-out to the busy time-out, maximum size to the page limit, flush
// interval to how much the write-ahead log may gather between checkpoints.
util::StatusOr<lwdb::ConnectSpec> ToConnectSpec(const std::string& conn);

// The string with the value of every password token ("Password", "Pwd")
// replaced by "***", for logs, boxes and diagnostics.
std::string MaskPasswords(const std::string& conn);

}  // namespace connstr
