// Putting text on the desktop's clipboard through the first clipboard
// program found on PATH (wl-copy, xclip, xsel).
#pragma once

#include <string>

namespace platform {

// True when a clipboard program took the whole text and ended well.
bool CopyTextToClipboard(const std::string& text);

}  // namespace platform
