// Small files for the reader tests, made by the tests themselves in a private
// temporary folder: raw bytes, deflated data, PDFs and zip archives.
#pragma once

#include <stdio.h>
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

// A well-formed PDF whose pages each show the given lines in Helvetica, with
// a cross-reference table, as any PDF library expects. `extraTrailer` goes
// into the trailer dictionary (an /Encrypt entry, for instance).
inline std::string PagedPdf(const std::vector<std::vector<std::string>>& pages,
                            const std::string& extraObject = "", const std::string& extraTrailer = "") {
  std::vector<std::string> objects;  // bodies of objects 1, 2, ...
  const int n = static_cast<int>(pages.size());
  // 1 catalog, 2 pages, 3 font, then per page: page, content.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < n; i++) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int i = 0; i < n; i++) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    std::string content = "BT /F1 12 Tf 72 720 Td 14 TL\n";
    for (const std::string& line : pages[i]) content += "(" + line + ") Tj T*\n";
    content += "ET\n";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  if (!extraObject.empty()) objects.push_back(extraObject);
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); i++) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (size_t off : offsets) {
    snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + extraTrailer +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace readertest
