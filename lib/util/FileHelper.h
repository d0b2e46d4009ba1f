// File and path operations shared by the walker, the path rules, the search
// side and the tools. Paths use "/" and folder paths end in "/". Nothing
// here changes the case of a path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Folders of the current user and the machine that the Windows shell knew as
// special folders.
enum eSpecialFolder {
  sfHome,          // the user's home folder
  sfDesktop,       // XDG_DESKTOP_DIR, else ~/Desktop/
  sfDocuments,     // XDG_DOCUMENTS_DIR, else ~/Documents/
  sfSystem,        // the operating system's own programs: /usr/
  sfProgramFiles,  // separately installed programs: /opt/
};

class CFileHelper {
 public:
  // Adds "/" unless the path already ends in one; an empty path stays empty.
  static void EnsureTrailingBackSlash(std::string& path);
  // Removes one trailing "/", except from the root "/" itself.
  static void RemoveTrailingBackSlash(std::string& path);
  // Keeps the text after the last "/" (the whole text when there is none).
  static void RemovePath(std::string& path);
  // Splits at the last "/": the folder keeps its "/", the file is the rest.
  // Without a "/" the folder is empty and the file is the whole text; the
  // result tells whether a "/" was found.
  static bool SplitPathFile(std::string_view fullPath, std::string& folder, std::string& file);
  // The extension of the last component with its period (".pdf"); false
  // when the last component has no period.
  static bool GetExtension(std::string_view path, std::string& extension);
  // The name with every character that a file name cannot hold on the
  // common file systems (\ / : * ? " < > | and control bytes) replaced by
  // "_"; a name without them comes back unchanged.
  static std::string MakeLegalFilename(std::string_view name);

  // Existence and size follow symbolic links.
  static bool DoesFileExist(const std::string& path);    // exists and is not a folder
  static bool DoesFolderExist(const std::string& path);  // exists and is a folder
  static bool GetFileSize(const std::string& path, int64_t& bytes);

  // The folder with a trailing "/"; empty when it cannot be found out.
  static std::string GetSpecialFolder(eSpecialFolder folder);
};
