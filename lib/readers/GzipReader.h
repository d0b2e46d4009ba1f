// The one file inside a .gz, inflated into memory so that it can be read as
// the type its name (the .gz's name without ".gz") gives it: on Linux most
// documentation ships so (changelog.Debian.gz, README.gz, NEWS.html.gz).
// The bomb rules of the zip readers apply: at most kMaxGzipInflated bytes,
// and at most kMaxGzipRatio times the compressed size (at least 1 MiB).
#pragma once

#include <string>
#include <string_view>

#include "util/Status.h"

namespace fulltext {

// True for the extension ".gz" (any case).
bool IsGzipExtension(std::string_view ext);

// The name of the file inside: `name` without its ".gz" (".gz" alone: "").
std::string GzipInnerName(std::string_view name);

// Inflates the file at `path` into `data`. A read that reaches a cap keeps
// what it has and sets `capped`. Fails when the file cannot be read or is
// not gzip data.
util::Status InflateGzipFile(const std::string& path, std::string& data, bool& capped);

// Text bytes as UTF-8: a UTF-16 text with its byte-order mark is converted,
// a UTF-8 mark dropped, anything else kept as it is. `encoding` gets the
// TEXTENCODING of the mark.
void DecodeTextBytes(std::string_view data, std::string& text, int& encoding);

}  // namespace fulltext
