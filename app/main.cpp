// Lookwise56: one program, many roles; start-up picks the role from the
// command line and runs it.
#include <cstdio>
#include <cstring>

#include "cmdline/ComLineArg.h"
#include "startup/Scrying2App.h"
#include "ui/WindowLaunch.h"
#include "util/ProgramNames.h"

// The program file's version record: the updater reads the version from the
// file itself, without running it (see kVersionRecordPrefix).
__attribute__((used)) static const char kVersionRecord[] = "@(#)Lookwise56 " LOOKWISE_VERSION;

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", kExeName, kAppVersion);
    return 0;
  }
  // "--gui" and "--terminal" choose the face of the interactive roles; the
  // rest is the command line start-up classifies.
  std::vector<std::string> args(argv + 1, argv + argc);
  const eDisplayChoice display = TakeDisplayChoice(args);
  CScrying2App app(MComLineArg(std::move(args), CScrying2App::ValueOptionNames()));
  app.SetDisplayChoice(display);
  return app.InitInstance();
}
