// Dispatch of CHash to the digest back ends, the file reading with its
// read plan, progress and cancel, and the output formats.
#include "hash/Hash.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "hash/Crc32Static.h"
#include "progress/DlgProgress.h"
#include "util/FileHelper.h"
#include "util/Format.h"

using namespace hash;

void CHash::SetSHA2Strength(int bits) {
  // Any other value leaves the strength as it was.
  if (bits == 256 || bits == 384 || bits == 512) sha2Bits_ = bits;
}

void CHash::SetRead_Default() {
  // A block count of -1 removes the limit: HashWith then reads up to UINT64_MAX bytes.
  blockCount_ = -1;
  blockSize_ = kDefaultBlockSize;
}

void CHash::SetRead_Custom(int count, int size) {
  // An invalid plan leaves the current plan unchanged.
  if (count < 1 || size < 1 || size > kDefaultBlockSize) return;
  blockCount_ = count;
  blockSize_ = size;
}

std::string CHash::GetHashAlgorithmName(int algorithm, int sha2Bits) {
  switch (algorithm) {
    case haCRC32: return "CRC32 Checksum";
    case haGOST: return "GOST Checksum";
    case haMD2: return "MD2 Checksum";
    case haMD4: return "MD4 Checksum";
    case haMD5: return "MD5 Checksum";
    case haSHA1: return "SHA1 Checksum";
    // Any strength other than 384 or 512 is named as 256.
    case haSHA2: return StrFormat("SHA2-%d Checksum", sha2Bits == 384 || sha2Bits == 512 ? sha2Bits : 256);
    default: return StrFormat("Unknown_%d", algorithm);
  }
}

// Two digits per byte, high nibble first: byte 0xA5 gives "a5".
std::string CHash::ToHex(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

std::string CHash::ApplyFormat(const std::string& hex, int format) {
  std::string out;
  // A blank follows every second digit, the last pair included: "a5f0" gives "a5 f0 ".
  if (format == 2 || format == 4) {
    for (size_t i = 0; i < hex.size(); ++i) {
      out += hex[i];
      if (i % 2 == 1) out += ' ';
    }
  } else {
    out = hex;
  }
  // Upper-casing comes after the spacing and changes only a to z.
  if (format == 3 || format == 4)
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

util::StatusOr<std::string> CHash::Compute(bool useSystem, bool showProgress) {
  // The CRC-32 of a text uses the table routine and no library, but it still gets the chosen
  // format.
  if (algorithm_ == haCRC32 && operation_ == 1) return ApplyFormat(Crc32Text(), format_);
  // The StatusOr starts with an empty pointer, and every case below either assigns a digest or
  // returns.
  util::StatusOr<std::unique_ptr<Digest>> digest = std::unique_ptr<Digest>();
  switch (algorithm_) {
    case haMD2:
      digest = MakeMd2Digest();
      break;
    case haMD5:
    case haSHA1:
      digest = MakeSystemDigest(algorithm_);
      break;
    case haMD4:
      if (useSystem) digest = MakeSystemDigest(algorithm_);
      // Without the system's MD4 the library's routine gives the same text.
      if (!useSystem || !digest.ok()) digest = MakeLibraryDigest(algorithm_, sha2Bits_);
      break;
    case haCRC32:
    case haGOST:
    case haSHA2:
      digest = MakeLibraryDigest(algorithm_, sha2Bits_);
      break;
    default:
      return util::Status::InvalidArgument(StrFormat("unknown algorithm %d", algorithm_));
  }
  // A digest that could not be made is reported with the factory's own status.
  if (!digest.ok()) return digest.status();
  util::StatusOr<std::string> hex = HashWith(**digest, showProgress);
  if (!hex.ok()) return hex;
  return ApplyFormat(*hex, format_);
}

std::string CHash::DoHash(bool useSystem, bool showProgress, bool* canceled) {
  util::StatusOr<std::string> sum = Compute(useSystem, showProgress);
  // The flag is true only for kCancelled, and false after success or any other failure.
  if (canceled) *canceled = sum.status().Is(util::Status::Code::kCancelled);
  return sum.ok() ? std::move(*sum) : std::string();
}

std::string CHash::Crc32Text() {
  uint32_t crc = 0;
  CCrc32Static::StringCrc32(text_, crc);
  // %08x pads to eight lower-case digits, so a CRC of 0x1F gives "0000001f".
  return StrFormat("%08x", crc);
}

namespace {

// Closing through the unique_ptr's deleter closes the file on every return path.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

util::StatusOr<std::string> CHash::HashWith(Digest& digest, bool showProgress) {
  // Text is hashed in a single Update, with no read plan and no progress.
  if (operation_ == 1) {
    digest.Update(reinterpret_cast<const uint8_t*>(text_.data()), text_.size());
    std::vector<uint8_t> d = digest.Final();
    return ToHex(d.data(), d.size());
  }

  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file_.c_str(), "rb"));
  if (!f)
    return util::Status::IoError(
        StrFormat("Error opening file %s\nError: %d (%s)", file_.c_str(), errno, std::strerror(errno)));
  std::setvbuf(f.get(), nullptr, _IONBF, 0);  // the reads are large already
  // The product is taken in 64 bits. For example, SetRead_Custom(1, 341) gives a limit of 341
  // bytes.
  const uint64_t limit = blockCount_ < 0 ? UINT64_MAX : static_cast<uint64_t>(blockCount_) * blockSize_;

  // A window of our own when asked and none was lent to us.
  std::unique_ptr<CDlgProgress> own;
  CDlgProgress* prog = progress_;
  if (showProgress && !prog) {
    own = std::make_unique<CDlgProgress>();
    // When Init fails, `prog` stays null and the hash runs without a window.
    if (own->Init({.timerMs = 1250, .estimateThreshold = 2, .ellipsisPaths = true})) prog = own.get();
    if (prog) {
      std::string name = file_;
      CFileHelper::RemovePath(name);
      prog->Display(2, " Calculating checksum [" + name + "]");
    }
  }
  // The file's size is needed only to show progress.
  uint64_t expected = 0;
  if (prog) {
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(file_, ec);
    // When the size cannot be read, `expected` stays 0, and that turns off the percent updates
    // below.
    expected = std::min<uint64_t>(limit, ec ? 0 : fileSize);
  }

  // A short plan (the duplicate finder's first block) reads into the stack;
  // whole files into one buffer kept for the object's later files.
  uint8_t small[kDefaultBlockSize];
  uint8_t* buffer = small;
  size_t bufferSize = sizeof small;
  // A limit above 4096 bytes uses the 1 MiB buffer, which is made once and reused for this
  // object's later files. A limit of 341 reads into the stack.
  if (limit > sizeof small) {
    if (!readBuffer_) readBuffer_.reset(new uint8_t[kReadChunk]);
    buffer = readBuffer_.get();
    bufferSize = kReadChunk;
  }
  uint64_t done = 0;
  bool stop = false;
  while (done < limit) {
    // No read ever asks for more than the plan has left.
    size_t want = static_cast<size_t>(std::min<uint64_t>(bufferSize, limit - done));
    size_t got = std::fread(buffer, 1, want, f.get());
    if (got > 0) {
      digest.Update(buffer, got);
      done += got;
    }
    // A short read is either an error, told apart by ferror, or the end of the file.
    if (got < want) {
      if (std::ferror(f.get())) {
        const int err = errno;
        if (prog) prog->Stop(0, "ReadFile failed", own != nullptr);
        return util::Status::IoError(StrFormat("ReadFile failed: %d (%s) [%s]", err, std::strerror(err), file_.c_str()));
      }
      break;  // end of the file
    }
    // Both checks run after each full read, so a stop takes effect between chunks.
    if (cancelCheck_ && cancelCheck_()) stop = true;
    // The percentage is done * 100 / expected: 3 MiB read of 12 MiB gives 25. A false return stops
    // the read.
    if (prog && expected > 0 && !prog->PercentComplete(static_cast<int>(done * 100 / expected))) stop = true;
    if (stop) break;
  }
  if (stop) {
    if (prog) prog->Stop(0, "CanceledByUser", own != nullptr);
    // The partial digest is dropped without Final, and the status carries no text.
    return util::Status::Cancelled("");
  }
  // A lent window is left as it is for the caller. Only an own window is stopped as completed.
  if (prog && own) prog->Stop(1, "Completed", true);
  std::vector<uint8_t> d = digest.Final();
  return ToHex(d.data(), d.size());
}
