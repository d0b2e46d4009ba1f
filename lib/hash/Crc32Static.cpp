// The CRC-32 table and the CRC of a text.
#include "hash/Crc32Static.h"

namespace {

constexpr std::array<uint32_t, 256> BuildTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Each of the 8 steps shifts right by one bit, and XORs in the reflected polynomial when the
    // bit shifted out was 1.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

}  // namespace

const std::array<uint32_t, 256> CCrc32Static::s_arrdwCrc32Table = BuildTable();

uint32_t CCrc32Static::StringCrc32(std::string_view text, uint32_t& crc) {
  // Whatever `crc` held on entry is replaced by the all-ones start value.
  crc = 0xFFFFFFFFu;
  for (char c : text) CalcCrc32(static_cast<uint8_t>(c), crc);
  crc = ~crc;
  return crc;
}
