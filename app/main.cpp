// Lookwise56: one program, many roles; start-up picks the role from the
// command line and runs it.
#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr, "Lookwise56: start-up is not built yet\n");
  return 1;
}
