// Names and fixed numbers of the index database: tables, the word-count
// partitions and their rule, keys and indexes, SysSetting ids and the layout
// version. Everything that names a part of the schema takes it from here.
#pragma once

#include <string>
#include <string_view>

#include "text/UnicodeWords.h"

namespace schema {

// Current layout version (IndexInfo.DbVersion).
constexpr int kDbVersion = 32;

// Base tables.
inline constexpr const char* kUri = "Uri";
inline constexpr const char* kPath = "Path";
inline constexpr const char* kExtension = "Extension";
inline constexpr const char* kFtsApp = "FtsApp";
inline constexpr const char* kFtsExt = "FtsExt";
inline constexpr const char* kDomainGroup = "DomainGroup";
inline constexpr const char* kDomainExt = "DomainExt";
inline constexpr const char* kFtsWord = "FtsWord";
inline constexpr const char* kFtsWordUsage = "FtsWordUsage";
inline constexpr const char* kFtsQueryPlan = "FtsQueryPlan";
inline constexpr const char* kSysSetting = "SysSetting";
inline constexpr const char* kIndexInfo = "IndexInfo";
inline constexpr const char* kIndexHistory = "IndexHistory";
inline constexpr const char* kSettingPath = "SettingPath";
inline constexpr const char* kSettingPathOmit = "SettingPathOmit";

// Word-count partitions: "ftsWordCount_" + one of these 27 characters, in
// the order the schema steps visit them ("a" to "z", then "0").
inline constexpr const char* kPartitionChars = "abcdefghijklmnopqrstuvwxyz0";
constexpr int kPartitionCount = 27;
inline constexpr const char* kPartitionPrefix = "ftsWordCount_";
// LIKE pattern matching exactly the partition tables.
inline constexpr const char* kPartitionLike = "ftsWordCount__";

// The partition of a word: its first character when that is "0" or "a" to
// "z", otherwise "0" (other digits, capitals, punctuation and the empty
// word). A word of every language (the "Unicode words" setting) that
// begins with a non-ASCII letter goes by that letter's folded ASCII form
// ("été" to "e"), or to "0" when it has none.
inline char PartitionOf(std::string_view word) {
  if (word.empty()) return '0';
  char c = word[0];
  if (c & 0x80) return unicodewords::AsciiInitial(word);
  return (c >= 'a' && c <= 'z') ? c : '0';
}
// "ftsWordCount_" + the partition character.
inline std::string PartitionTable(char partition) { return std::string(kPartitionPrefix) + partition; }

// Keys and indexes.
inline constexpr const char* kIdxUriUriExtText = "IDX_Uri_UriExtText";
inline constexpr const char* kIdxUriExtID = "IDX_Uri_ExtID";
inline constexpr const char* kIdxUriPathID = "IDX_Uri_PathID";
inline constexpr const char* kUdxPathPath = "UDX_Path_Path";
inline constexpr const char* kPkFtsWord = "PK_ftsWord";
inline constexpr const char* kUdxFtsWordWordText = "UDX_ftsWord_WordText";
inline constexpr const char* kPkFtsWordUsage = "PK_FtsWordUsage";
inline constexpr const char* kPkFtsQueryPlan = "PK_FtsQueryPlan";
// Keys of the base tables that the program's own schema script adds.
inline constexpr const char* kUdxExtensionExtText = "UDX_Extension_ExtText";
inline constexpr const char* kPkFtsExt = "PK_FtsExt";
inline constexpr const char* kPkSysSetting = "PK_SysSetting";
inline std::string PartitionPrimaryKey(char p) { return std::string("PK_ftsWordCount_") + p; }
inline std::string PartitionWordIndex(char p) { return std::string("IDX_ftsWordCount_WordID_") + p; }
inline std::string PartitionForeignKey(char p) { return std::string("FK_FtsWordCount_") + p + "_FtsWord"; }

// The spelling of a key or index as the schema names it, found without
// regard to case (engines may report names folded to lower case); the name
// itself when it is not one of ours.
std::string CanonicalKeyName(const std::string& name);

// SysSetting ids.
enum SysSettingId : int {
  kSetPurgeNoSearch = 1,      // remove NoSearch types before a reindex
  kSetDefaultMaxSizeKb = 3,   // default largest size (KB) whose text is indexed
  kSetVerbReindex = 4,
  kSetVerbFindDups = 6,
  kSetVerbSearch = 9,
  kSetVerbFindTypes = 10,
  kSetVerbReindexFast = 11,
  kSetDbInitialised = 14,
  kSetUnicodeWords = 15,      // 1: words of every language; no row reads as 0
  kStatWordsIndexed = 1000,
  kStatFtsWordRows = 1001,
  kStatTotalSize = 1003,
  kStatExtensionRows = 1005,
  kStatFtsExtRows = 1006,
  kStatPathRows = 1007,
};
// Ids up to this one are settings; above are statistics texts.
constexpr int kLastSettingId = 999;

}  // namespace schema
