// CHash: the checksum of a file (or of a text) with one of seven
// algorithms, as hexadecimal text in one of five formats. The duplicate
// finder groups files by its MD4 text; the checksum tool shows and verifies
// any of them.
//
//   CHash h;
//   h.SetHashFile(path);
//   h.SetHashAlgorithm(haSHA2);
//   h.SetSHA2Strength(512);
//   std::string hex = h.DoHash(false, false, nullptr);   // "" on failure
//   util::StatusOr<std::string> sum = h.Compute(false, false);  // or why not
//
// A read plan limits the bytes read: SetRead_Custom(1, 341) reads only the
// first 341 bytes, SetRead_Default the whole file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hash/Digest.h"
#include "util/Status.h"

class CDlgProgress;

class CHash {
 public:
  // Reads are made in pieces of at most this many bytes, whatever the
  // block size of the plan (the plan only limits how much is read).
  static constexpr size_t kReadChunk = 1 << 20;
  static constexpr int kDefaultBlockSize = 4096;

  CHash() = default;
  CHash(CHash&&) = default;
  CHash& operator=(CHash&&) = default;

  void SetHashFile(const std::string& path) { file_ = path; }
  void SetHashString(const std::string& text) { text_ = text; }
  // 1 CRC32, 2 GOST, 3 MD2, 4 MD4, 5 MD5, 6 SHA1, 7 SHA2.
  void SetHashAlgorithm(int algorithm) { algorithm_ = algorithm; }
  // 1 hashes the text, 2 the file.
  void SetHashOperation(int operation) { operation_ = operation; }
  // 0 or 1 lower-case hex, 2 lower case with a blank after every second
  // digit, 3 upper case, 4 upper case with blanks.
  void SetHashFormat(int format) { format_ = format; }
  // 256, 384 or 512; other values are ignored.
  void SetSHA2Strength(int bits);
  // Whole files, in blocks of 4096 bytes.
  void SetRead_Default();
  // At most `count` blocks of `size` bytes; ignored when `count` is below 1
  // or `size` above 4096 (or below 1).
  void SetRead_Custom(int count, int size);

  int GetHashAlgorithm() const { return algorithm_; }
  int GetHashFormat() const { return format_; }
  int GetHashOperation() const { return operation_; }
  const std::string& GetHashFile() const { return file_; }
  const std::string& GetHashString() const { return text_; }
  int GetSHA2Strength() const { return sha2Bits_; }
  int GetReadBlockCount() const { return blockCount_; }
  int GetReadBlockSize() const { return blockSize_; }

  // A check asked between reads (besides the progress window's Cancel);
  // true stops the hash with an empty result and the canceled flag set.
  void SetCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }
  // A progress window of the caller's to report to instead of an own one.
  void SetProgress(CDlgProgress* prog) { progress_ = prog; }

  // The checksum text, or why there is none: Cancelled (with no text) when
  // the user or the cancel check stopped the read, another code with the
  // reason when the file or the digest failed. `useSystem`: MD4 through the
  // system service (MD5, SHA1 always go there; GOST, SHA2, CRC32 and MD2
  // never); `showProgress`: a progress window while reading.
  util::StatusOr<std::string> Compute(bool useSystem, bool showProgress);
  // Compute's text, "" on failure or cancel; `canceled` (may be null) is
  // set when the user canceled.
  std::string DoHash(bool useSystem, bool showProgress, bool* canceled);

  // "MD5 Checksum", "SHA2-256 Checksum", ...; "Unknown_%d" for other ids.
  static std::string GetHashAlgorithmName(int algorithm, int sha2Bits = 256);
  std::string GetHashAlgorithmName() const { return GetHashAlgorithmName(algorithm_, sha2Bits_); }
  // The format step on a lower-case hex text.
  static std::string ApplyFormat(const std::string& hex, int format);
  // Lower-case hex of raw bytes.
  static std::string ToHex(const uint8_t* data, size_t length);

 private:
  util::StatusOr<std::string> HashWith(hash::Digest& digest, bool showProgress);
  std::string Crc32Text();

  std::string file_;
  std::string text_;
  int algorithm_ = hash::haMD5;
  int operation_ = 2;
  int format_ = 0;
  int sha2Bits_ = 256;
  int blockCount_ = -1;  // -1: every block
  int blockSize_ = kDefaultBlockSize;
  std::function<bool()> cancelCheck_;
  CDlgProgress* progress_ = nullptr;
  std::unique_ptr<uint8_t[]> readBuffer_;  // whole-file reads, made at first use
};
