// Small files for the reader tests, made by the tests themselves in a private
// temporary folder: raw bytes, deflated data, PDFs and zip archives.
#pragma once

#include <stdlib.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/TempDir.h"

namespace readertest {

using TempDir = testfiles::TempDir;

inline std::string Deflate(const std::string& data, int level = Z_BEST_COMPRESSION) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), level);
  out.resize(size);
  return out;
}

// A minimal PDF around the given stream bodies (already encoded as wanted).
inline std::string MakePdf(const std::vector<std::string>& streams, bool flate) {
  std::string pdf = "%PDF-1.4\n";
  int obj = 1;
  for (const std::string& body : streams) {
    pdf += std::to_string(obj++) + " 0 obj\n<< /Length " + std::to_string(body.size()) +
           (flate ? " /Filter /FlateDecode" : "") + " >>\nstream\r\n" + body +
           "\r\nendstream\nendobj\n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(obj) + " >>\n%%EOF\n";
  return pdf;
}

inline std::string FlatePdf(const std::vector<std::string>& contents, int level = Z_BEST_COMPRESSION) {
  std::vector<std::string> bodies;
  for (const std::string& c : contents) bodies.push_back(Deflate(c, level));
  return MakePdf(bodies, true);
}

// Writes a zip archive with the given (name, content) items, deflated.
inline bool WriteZip(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& items,
                     int level = 9) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [name, content] : items) {
    // libzip reads the data when the archive is closed, so each item keeps
    // its own copy until then.
    void* copy = malloc(content.size() ? content.size() : 1);
    memcpy(copy, content.data(), content.size());
    zip_source_t* src = zip_source_buffer(z, copy, content.size(), 1);
    zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, idx, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level));
    zip_file_set_mtime(z, idx, 1700000000, 0);
  }
  return zip_close(z) == 0;
}

}  // namespace readertest
