// CRC-32 as in zip, PNG and Ethernet (polynomial 0xEDB88320, reflected,
// starting at and finished with all ones): the table and the per-byte step
// that the checksum tools show, and the CRC of a text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class CCrc32Static {
 public:
  // The standard CRC-32 table, built at compile time.
  static const std::array<uint32_t, 256> s_arrdwCrc32Table;

  // One byte into a running CRC (start at 0xFFFFFFFF).
  static void CalcCrc32(uint8_t byte, uint32_t& crc) {
    crc = (crc >> 8) ^ s_arrdwCrc32Table[(crc ^ byte) & 0xFF];
  }
  // The finished CRC-32 of `text` (complemented), also stored in `crc`.
  static uint32_t StringCrc32(std::string_view text, uint32_t& crc);
};
