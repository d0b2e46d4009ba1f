// One file as the indexer and the folder walk see it: CFileObject is the file
// found on disk (where it is and which Path and Extension rows it belongs
// to), CFileInfo the image of its Uri row, compared with the disk to tell a
// new, changed or unchanged file and filled in as the file is indexed.
#pragma once

#include <cstdint>
#include <string>

struct CFileObject {
  std::string folder;  // ends in "/", so folder + name is the full path
  std::string name;    // file name with its extension
  std::string ext;     // the extension with its period (".txt"), "" when none
  int ExtID = -1;      // key of the Extension row
  int PathID = -1;     // key of the folder's Path row

  std::string FullPath() const { return folder + name; }
};

// The FtsAppID a new file's Uri row carries while its word counts still wait
// in the write buffer. The buffer sets the real reader kind once every count
// of the file is written; a row that still says this after an interruption
// is read again by the next reindex, whatever its size and date say.
constexpr int kFtsAppIncomplete = -1;

// Fields in the order of the Uri columns they mirror.
struct CFileInfo {
  int FileID = -1;            // -1 while the file has no Uri row
  int FtsAppID = 0;           // reader kind (FtiLoader); 0 = name and path only
  int IdxWords_SumCt = 0;     // total of the written use counts
  int IdxWords_Distinct = 0;  // distinct words written
  int SizeBytes = 0;          // low 32 bits of the size; -1 when above 2,100,000,000
  int SizeKB = 0;
  uint64_t ModN = 0;          // last-write time as a FILETIME count
  uint64_t ModN_Loaded = 0;   // ModN as read from the index
  int ExternalID = 0;         // > 0 for an item inside a container file
  int ModGen = 0;             // incremented on every change
  bool Incomplete = false;    // the stored row's words were not all written
};
