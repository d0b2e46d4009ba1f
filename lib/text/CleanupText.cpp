// Line-end and control-character normalising of extracted text.
#include "text/CleanupText.h"

#include <array>
#include <cstdint>

namespace {

enum Action : uint8_t {
  kKeep,       // the byte itself
  kDrop,       // nothing
  kTab,        // four spaces when expanding, else nothing
  kBreak,      // CR LF when expanding, else nothing
  kLineFeed,   // LF
  kReturn,     // CR
};

constexpr std::array<uint8_t, 256> MakeActions() {
  std::array<uint8_t, 256> a{};  // kKeep, also for 0x00 and 0x80-0xFF
  for (int c : {0x04, 0x05, 0x06, 0x07, 0x08, 0x0B, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                0x16, 0x18, 0x19, 0x1A, 0x1B}) {
    a[c] = kDrop;
  }
  for (int c : {0x01, 0x02, 0x03, 0x0C, 0x17, 0x1C, 0x1D, 0x1E, 0x1F}) a[c] = kBreak;
  a[0x09] = kTab;
  a[0x0A] = kLineFeed;
  a[0x0D] = kReturn;
  return a;
}

constexpr std::array<uint8_t, 256> kActions = MakeActions();

}  // namespace

int CCleanupText::CleanUp(std::string& text, bool expand, CLogMgr* /*log*/) {
  if (text.empty()) return 0;
  std::string out;
  // Room for the usual growth; the string grows further on its own when a
  // text is mostly line feeds or tabs.
  out.reserve(text.size() + text.size() / 10 + 16);
  // A carriage return waits for the next byte that is not dropped: a line
  // feed completes it, anything else but a tab gets a line feed inserted.
  bool pendingCR = false;
  for (char c : text) {
    const uint8_t action = kActions[static_cast<unsigned char>(c)];
    if (action == kDrop || (!expand && (action == kTab || action == kBreak))) continue;
    if (pendingCR) {
      pendingCR = false;
      if (action == kLineFeed) {
        out += '\n';
        continue;
      }
      if (action != kTab) out += '\n';
    }
    switch (action) {
      case kTab:
        out.append(4, ' ');
        break;
      case kBreak:
        out += "\r\n";
        break;
      case kLineFeed:
        out += "\r\n";
        break;
      case kReturn:
        out += '\r';
        pendingCR = true;
        break;
      default:
        out += c;
        break;
    }
  }
  text.swap(out);
  return static_cast<int>(text.size());
}
