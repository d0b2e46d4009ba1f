// libFuzzer target for the zip document readers: any bytes, taken as a word
// processing document, an open document or a plain archive, must read
// without a fault, a hang or unbounded memory, and a failed read must say
// why. The same bytes also go through the document XML reducer directly,
// so the markup scanner sees arbitrary text and not only what libzip lets
// through.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "readers/FullTextTypes.h"
#include "readers/ZipReaders.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// One file per fuzzing process, rewritten for every input.
const std::string& InputPath() {
  static const std::string path = "/tmp/lookwise_zip_fuzz_" + std::to_string(getpid()) + ".zip";
  return path;
}

bool WriteInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string text;
  CDocxMgr::ParseXml(input, FTI_DOCX, text);
  text.clear();
  CDocxMgr::ParseXml(input, FTI_OO, text);

  if (!WriteInput(data, size)) return 0;
  static CDocxMgr docs;
  for (int kind : {FTI_DOCX, FTI_OO, FTI_ARCHIVE}) {
    std::string out;
    util::Status read = docs.OpenReadAll(InputPath(), out, kind, kind == FTI_ARCHIVE);
    Check(read.ok() || !read.message().empty());
  }
  return 0;
}
