// Spelling of the schema's key and index names.
#include "db/Schema.h"

#include <strings.h>

namespace schema {

// Compares case-blind (strcasecmp) against the eleven fixed names, then the three generated names
// of each partition, and returns the schema's own spelling: "pk_ftsword" gives "PK_ftsWord"; a
// name matching none comes back unchanged.
std::string CanonicalKeyName(const std::string& name) {
  static const char* const kFixed[] = {
      kIdxUriUriExtText, kIdxUriExtID, kIdxUriPathID, kUdxPathPath, kPkFtsWord,
      kUdxFtsWordWordText, kPkFtsWordUsage, kPkFtsQueryPlan, kUdxExtensionExtText, kPkFtsExt, kPkSysSetting,
  };
  for (const char* k : kFixed)
    if (strcasecmp(k, name.c_str()) == 0) return k;
  for (const char* p = kPartitionChars; *p; ++p) {
    for (const std::string& k : {PartitionPrimaryKey(*p), PartitionWordIndex(*p), PartitionForeignKey(*p)})
      if (strcasecmp(k.c_str(), name.c_str()) == 0) return k;
  }
  return name;
}

}  // namespace schema
