// The name of this computer, as records of indexing runs store it.
#pragma once

#include <string>

class CComputerLite {
 public:
  // The host name; "" when it cannot be read.
  static std::string Computer_Name();
};
