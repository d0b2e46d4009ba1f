// MD2 (RFC 1319). No library on this system still offers it (it is
// disabled in OpenSSL and absent from libgcrypt), so the checksum tools
// carry this small routine of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CMd2 {
 public:
  CMd2() { Reset(); }
  void Reset();
  void Update(const uint8_t* data, size_t length);
  // The 16-byte digest; the object must be Reset before further use.
  std::array<uint8_t, 16> Final();

 private:
  void Transform(const uint8_t* block);

  std::array<uint8_t, 48> state_{};
  std::array<uint8_t, 16> checksum_{};
  std::array<uint8_t, 16> buffer_{};
  size_t used_ = 0;
};
