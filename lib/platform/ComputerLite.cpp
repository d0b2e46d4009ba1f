// The host name through uname.
#include "platform/ComputerLite.h"

#include <sys/utsname.h>

std::string CComputerLite::Computer_Name() {
  utsname names{};
  if (uname(&names) != 0) return {};
  return names.nodename;
}
