// The shared Outlook data file of the tests (a real one, 71 messages in five
// folders) and its listing made by an independent reader, parsed into the
// folder, sender and subject of each message in file order. Also a private
// temporary folder for damaged copies.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "readers/PstReader.h"

namespace psttest {

inline std::string EnronPst() { return std::string(LOOKWISE_FIXTURES) + "/pst/enron.pst"; }

struct ListedMessage {
  std::string folder;
  std::string sender;
  std::string subject;
};

// The listing holds the trees of several files; the part of enron.pst runs
// from its name to its "processed" line. Each entry is a blank, "|  " per
// level and "|- " before the name; a message entry is "Sender: <name>, Subject: <s>"
// one level below its folder ("Subject:" alone when it is empty).
inline std::vector<ListedMessage> ReadListing() {
  std::ifstream in(std::string(LOOKWISE_FIXTURES) + "/pst/enron-listing.txt");
  std::vector<ListedMessage> out;
  std::vector<std::string> folders;  // folder names by level
  bool inside = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 9 && line.compare(line.size() - 9, 9, "enron.pst") == 0) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (line.find("enron.pst processed") != std::string::npos) break;
    size_t pos = 1;
    int level = 0;
    while (line.compare(pos, 3, "|  ") == 0) {
      pos += 3;
      ++level;
    }
    if (line.compare(0, 1, " ") != 0 || line.compare(pos, 3, "|- ") != 0) continue;  // the root's own line
    std::string entry = line.substr(pos + 3);
    if (entry.rfind("Sender: ", 0) == 0) {
      const size_t cut = entry.find(", Subject:");
      if (cut == std::string::npos || level == 0 || folders.size() < static_cast<size_t>(level)) {
        ADD_FAILURE() << "listing line not understood: " << line;
        continue;
      }
      std::string subject = entry.substr(cut + 10);
      if (!subject.empty() && subject[0] == ' ') subject.erase(0, 1);  // absent after an empty subject
      out.push_back({folders[level - 1], entry.substr(8, cut - 8), subject});
    } else {
      folders.resize(level);
      folders.push_back(entry);
    }
  }
  return out;
}

using TempDir = testfiles::TempDir;

// Every message of a file, with the outcome of the read.
inline std::vector<PstMessage> ReadAll(const std::string& path, util::Status* status = nullptr) {
  std::vector<PstMessage> out;
  CPstReader reader;
  util::Status s = reader.Read(path, 0, [&](const PstMessage& m) {
    out.push_back(m);
    return true;
  });
  if (status) *status = std::move(s);
  return out;
}

// A read that failed, as opposed to one that was read or cancelled.
inline bool Failed(const util::Status& status) {
  return !status.ok() && !status.Is(util::Status::Code::kCancelled);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace psttest
