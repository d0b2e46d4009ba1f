// The clipboard through a clipboard program fed on its standard input.
#include "platform/Clipboard.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform {

bool CopyTextToClipboard(const std::string& text) {
  // The first tool that exists on PATH takes the text on its standard input.
  static const char* const kTools[][2] = {
      {"wl-copy", "wl-copy 2>/dev/null"},
      {"xclip", "xclip -selection clipboard 2>/dev/null"},
      {"xsel", "xsel --clipboard --input 2>/dev/null"},
  };
  const char* path = std::getenv("PATH");
  if (!path) return false;
  for (const auto& tool : kTools) {
    bool found = false;
    std::string_view rest(path);
    while (!found) {
      size_t colon = rest.find(':');
      std::string dir(rest.substr(0, colon));
      if (!dir.empty()) {
        std::string file = dir + "/" + tool[0];
        found = access(file.c_str(), X_OK) == 0;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (!found) continue;
    FILE* pipe = popen(tool[1], "w");
    if (!pipe) continue;
    bool wrote = std::fwrite(text.data(), 1, text.size(), pipe) == text.size();
    int status = pclose(pipe);
    if (wrote && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  }
  return false;
}

}  // namespace platform
