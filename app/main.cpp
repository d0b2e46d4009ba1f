// Lookwise56: one program, many roles; start-up picks the role from the
// command line and runs it.
#include "cmdline/ComLineArg.h"
#include "startup/Scrying2App.h"

int main(int argc, char** argv) {
  CScrying2App app(MComLineArg(argc, argv, CScrying2App::ValueOptionNames()));
  return app.InitInstance();
}
