// The trigram index of file names, so that a name pattern such as
// "*socket*" finds its rows without reading Uri whole.
//
// On SQLite it is the FTS5 table UriName (tokenizer "trigram", case folded)
// over Uri's names, with Uri as its content; triggers on Uri keep it in
// step with every insert, rename and delete, whoever makes them (the
// indexer, the walk, the monitor's renames, the stale-row sweep). A pattern
// with a literal run of three or more characters first asks UriName for the
// files that hold every such run; the pattern's own LIKE then decides on
// those few rows, so the answer is the one a scan of Uri gives.
//
// On PostgreSQL it is a pg_trgm GIN index on Uri.UriExtText, which serves
// ILIKE by itself, plus a trigram and a text_pattern_ops index on
// FtsWord.WordText for word patterns. A server without pg_trgm keeps only
// the text_pattern_ops index; patterns then scan as before (logged once when
// the indexes are made).
#pragma once

#include <string>
#include <string_view>

class MAdoDb;

namespace nameindex {

inline constexpr const char* kTable = "UriName";  // SQLite
inline constexpr const char* kUriTrigramIndex = "IDX_Uri_UriExtText_trgm";  // PostgreSQL
inline constexpr const char* kWordTrigramIndex = "IDX_ftsWord_WordText_trgm";
inline constexpr const char* kWordPatternIndex = "IDX_ftsWord_WordText_pattern";

// Makes what is missing of the index and fills it from Uri. True when
// name patterns can use trigrams afterwards; a failure is logged.
bool Create(MAdoDb& db);
// Removes the index (and its triggers).
void Drop(MAdoDb& db);
// Whether the trigram index of the names exists in this database.
bool Exists(MAdoDb& db);
// The statement Exists runs on this engine.
std::string ExistsSql(MAdoDb& db);

// Characters of a UTF-8 text as the trigram tokenizer reads them: a lead
// byte with its continuation bytes is one, any other byte is one.
size_t CharCount(std::string_view text);
// The FTS5 query that a file name matching the user's name pattern ('*'
// any run, '?' any one character, everything else itself) must satisfy:
// each literal run of three or more characters as a quoted phrase, joined by
// AND. Empty when the pattern has no such run.
std::string MatchQuery(std::string_view pattern);
// "<fileIdColumn> IN (SELECT rowid FROM UriName WHERE UriName MATCH '...')"
// for the pattern, or "" when the pattern has no run for it.
std::string FileIdFilter(const std::string& fileIdColumn, std::string_view pattern);

}  // namespace nameindex
