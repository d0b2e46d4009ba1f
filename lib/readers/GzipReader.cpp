// Inflating a .gz with zlib under the read caps.
#include "readers/GzipReader.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>

#include "readers/FullTextTypes.h"
#include "readers/InputFile.h"
#include "readers/ReaderLibraries.h"
#include "readers/ReadLimits.h"
#include "readers/TextFileRead.h"

namespace fulltext {

// Exactly three characters must match: ".gz" and ".GZ" do, while ".tgz" and ".gzip" do not.
bool IsGzipExtension(std::string_view ext) { return ext.size() == 3 && strncasecmp(ext.data(), ".gz", 3) == 0; }

std::string GzipInnerName(std::string_view name) {
  // "NEWS.html.gz" gives "NEWS.html", ".gz" gives "", and a name without ".gz" is returned
  // unchanged.
  if (name.size() >= 3 && IsGzipExtension(name.substr(name.size() - 3))) name.remove_suffix(3);
  return std::string(name);
}

util::Status InflateGzipFile(const std::string& path, std::string& data, bool& capped) {
  data.clear();
  capped = false;
  util::StatusOr<const ZlibApi*> loaded = LoadZlib();
  if (!loaded.ok()) return loaded.status();
  const ZlibApi& zlib = **loaded;
  InputFile file;
  util::Status status = file.Open(path);
  if (!status.ok()) return status;
  // The ratio cap is the compressed size times kMaxGzipRatio but never below kMiB, so even a
  // 10-byte file may inflate to 1 MiB. The final cap is the smaller of this and kMaxGzipInflated.
  const size_t ratioCap = std::max<size_t>(kMiB, static_cast<size_t>(std::max<int64_t>(file.Size(), 0)) * kMaxGzipRatio);
  const size_t cap = std::min(kMaxGzipInflated, ratioCap);

  z_stream zs{};
  // 16 + MAX_WBITS: gzip framing only.
  if (zlib.inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return util::Status::IoError("Could not start inflating");
  unsigned char in[65536];
  unsigned char out[65536];
  bool done = false, any = false;
  while (!done && status.ok()) {
    util::StatusOr<size_t> got = file.Read(in, sizeof in);
    if (!got.ok()) {
      status = got.status();
      break;
    }
    if (*got == 0) break;
    zs.next_in = in;
    zs.avail_in = static_cast<uInt>(*got);
    // The inner loop drains each input chunk, giving inflate a fresh output buffer on every pass.
    while (zs.avail_in > 0) {
      zs.next_out = out;
      zs.avail_out = sizeof out;
      const int rc = zlib.inflate(&zs, Z_NO_FLUSH);
      // Z_BUF_ERROR means inflate could make no progress; it is not a failure and is handled at
      // the bottom of the loop.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        status = util::Status::Corruption(zs.msg ? std::string("Not gzip data: ") + zs.msg : "Not gzip data");
        break;
      }
      any = true;
      const size_t produced = sizeof out - zs.avail_out;
      // `data` never grows past `cap`, so this subtraction cannot wrap.
      const size_t room = cap - data.size();
      data.append(reinterpret_cast<const char*>(out), std::min(produced, room));
      // Past the cap, the part that fits is kept, `capped` is set, and both loops stop.
      if (produced > room) {
        capped = true;
        done = true;
        break;
      }
      if (rc == Z_STREAM_END) {
        // Another member may follow; anything else after the end is ignored.
        if (zs.avail_in == 0 || zlib.inflateReset(&zs) != Z_OK) break;
        continue;
      }
      // An output buffer with space left means the input ran out mid-stream, so the outer loop
      // reads the next chunk.
      if (rc == Z_BUF_ERROR && zs.avail_out != 0) break;  // needs more input
    }
  }
  // inflateEnd runs on every path after a successful init, including errors and the cap.
  zlib.inflateEnd(&zs);
  // `any` is set once inflate has run without error. A non-empty file that never got that far is
  // reported as not gzip.
  if (status.ok() && !any && file.Size() > 0) status = util::Status::Corruption("Not gzip data");
  return status;
}

void DecodeTextBytes(std::string_view data, std::string& text, int& encoding) {
  text.clear();
  encoding = TE_ASCII;
  if (data.size() >= 3 && data.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = TE_UNICODE8;
    text.assign(data.substr(3));
    return;
  }
  // Without a UTF-16 mark, or with fewer than 2 bytes, the data is copied unchanged and reported
  // as TE_ASCII.
  if (data.size() < 2 || !((data[0] == '\xFF' && data[1] == '\xFE') || (data[0] == '\xFE' && data[1] == '\xFF'))) {
    text.assign(data);
    return;
  }
  const bool little = data[0] == '\xFF';
  encoding = little ? TE_UNICODE16L : TE_UNICODE16B;
  text.reserve(data.size());
  auto unitAt = [&](size_t i) -> uint32_t {
    const auto a = static_cast<unsigned char>(data[i]), b = static_cast<unsigned char>(data[i + 1]);
    // This joins one UTF-16 unit from two bytes; in little-endian order the bytes 0x41 0x00 give
    // 0x0041.
    return little ? (a | (b << 8)) : ((a << 8) | b);
  };
  size_t i = 2;
  // Decoding starts after the two-byte mark, and an odd last byte is ignored.
  while (i + 1 < data.size()) {
    uint32_t cp = unitAt(i);
    i += 2;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < data.size()) {
      const uint32_t low = unitAt(i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The pair is combined into one code point: 0xD83D followed by 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        // A high surrogate that is not followed by a low one becomes U+FFFD. `i` is not advanced,
        // so the next unit is decoded on its own.
        cp = 0xFFFD;
      }
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A lone low surrogate, or a high one in the last unit, becomes U+FFFD.
      cp = 0xFFFD;
    }
    // Code point 0 is dropped rather than written into the text.
    if (cp == 0) continue;
    CTextFileRead::AppendUtf8(text, cp);
  }
}

}  // namespace fulltext
