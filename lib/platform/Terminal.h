// What the program needs to know about the terminal it writes to.
#pragma once

namespace platform {

// Columns of the terminal on `fd`; 0 when `fd` is not a terminal (80 when
// it is one that does not say).
int TerminalColumns(int fd);

}  // namespace platform
