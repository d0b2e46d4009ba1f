// The digest back ends behind CHash: libgcrypt for the program's own
// routines (CRC-32, GOST R 34.11-94, MD4, SHA-2), OpenSSL as the system's
// cryptographic service (MD4, MD5, SHA-1) and the small MD2 routine of
// our own. Each is fed bytes and gives the raw digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/Status.h"

namespace hash {

class Digest {
 public:
  virtual ~Digest() = default;
  virtual void Update(const uint8_t* data, size_t length) = 0;
  // The raw digest; the object is used up.
  virtual std::vector<uint8_t> Final() = 0;
};

// Algorithm ids as CHash numbers them.
enum eHashAlgorithm : int {
  haCRC32 = 1, haGOST = 2, haMD2 = 3, haMD4 = 4, haMD5 = 5, haSHA1 = 6, haSHA2 = 7,
};

// libgcrypt: CRC-32, GOST R 34.11-94 (the standard's test parameter set),
// MD4, MD5, SHA-1 and SHA-2 of `sha2Bits` (256, 384, 512). NotSupported
// when the library cannot give it.
util::StatusOr<std::unique_ptr<Digest>> MakeLibraryDigest(int algorithm, int sha2Bits);
// OpenSSL: MD4 (from its legacy provider), MD5 and SHA-1. NotSupported for
// any other algorithm or when the library cannot give it.
util::StatusOr<std::unique_ptr<Digest>> MakeSystemDigest(int algorithm);
// MD2, our own routine.
std::unique_ptr<Digest> MakeMd2Digest();

}  // namespace hash
