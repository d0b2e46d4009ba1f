// libFuzzer target for the PDF reader: any bytes must read without a fault,
// a hang or unbounded memory. Each input is read twice: as a whole file, and
// deflated into the content stream of a small PDF, so that the text
// scanner sees arbitrary stream contents and not only what survives inflate.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "readers/PdfReader.h"

namespace {

std::string WrapAsContentStream(std::string_view content) {
  uLongf size = compressBound(content.size());
  std::string deflated(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
               reinterpret_cast<const Bytef*>(content.data()), content.size()) != Z_OK)
    return {};
  deflated.resize(size);
  return "%PDF-1.4\n1 0 obj\n<< /Filter /FlateDecode >>\nstream\r\n" + deflated +
         "\r\nendstream\nendobj\n%%EOF\n";
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One reader for all inputs, as the indexer keeps one: its reused buffer
  // must not carry anything from one file to the next.
  static CPdfMgr pdf;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string text;
  util::Status read = pdf.ReadBuffer(input, text);
  Check(read.ok() || !read.message().empty());

  std::string wrapped = WrapAsContentStream(input);
  if (!wrapped.empty()) {
    const bool ok = pdf.ReadBuffer(wrapped, text).ok();
    // A complete Flate stream always inflates, unless its deflated bytes
    // happen to hold the word that ends a stream.
    Check(ok || wrapped.find("endstream") < wrapped.rfind("endstream"));
  }
  return 0;
}
