// Helpers of the shell integration tests: a private home, a log, a stand-in
// program that records the arguments it was started with, and a launcher
// that runs a desktop file's command the way the desktop does (through
// GLib's "gio launch", which applies the desktop entry quoting rules).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "log/LogMgr.h"
#include "platform/Registry.h"
#include "platform/RunCommand.h"
#include "common/TestSupport.h"

namespace shelltest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

class ShellTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = std::make_unique<platform::RegistryStore>(home_.Path("config/Quenwick/registry"));
    // The log's rotation counter is kept apart from the store under test.
    logRegistry_ = std::make_unique<platform::RegistryStore>(home_.Path("log-registry"));
    log_.UseRegistry(logRegistry_.get());
    log_.Init(home_.Path("logs/"), home_.Path(""), "LookwiseTest");
    // A folder name with the characters the quoting must carry ("%" is
    // left out: GLib checks that the program exists before it expands "%%").
    const std::string folder = home_.Path("Look \"wise\" $HOME `x` \\ /");
    std::filesystem::create_directories(folder);
    program_ = folder + "Lookwise56";
    std::ofstream(program_) << "#!/bin/sh\nout='" << ArgsFile() << "'\n"
                            << "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.part\"\n"
                            << "mv \"$out.part\" \"$out\"\n";
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    // A stand-in for the desktop's terminal: notes its arguments, then runs
    // the command after "-e" as a terminal would.
    terminal_ = MakeTerminal("x-terminal-emulator", "-e");
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (TerminalFolder() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  std::string TerminalFolder() { return home_.Path("termbin"); }
  // The arguments the stand-in terminal was last started with.
  std::string TerminalRecord() { return home_.Path("terminal.txt"); }
  std::string MakeTerminal(const std::string& name, const std::string& commandFlag) {
    std::filesystem::create_directories(TerminalFolder());
    const std::string path = TerminalFolder() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$1\" > '" << TerminalRecord() << "'\n"
                        << "[ \"$1\" = '" << commandFlag << "' ] && shift\nexec \"$@\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  std::string ArgsFile() { return home_.Path("args.txt"); }

  // The arguments of the stand-in program's next start, one "[...]" line
  // each; "" when it did not start within a generous while.
  std::string NextArgs() {
    for (int i = 0; i < 1000 && !Exists(ArgsFile()); ++i) usleep(10000);
    std::string args = ReadFile(ArgsFile());
    std::filesystem::remove(ArgsFile());
    return args;
  }

  // Runs the command of a desktop file's Exec value (as stored in the file)
  // on `folder`, as a file manager does.
  std::string LaunchExec(const std::string& execValue, const std::string& folder) {
    const std::string entry = home_.Path("launch.desktop");
    std::ofstream(entry, std::ios::trunc) << "[Desktop Entry]\nType=Application\nName=launch\nExec=" << execValue
                                          << "\n";
    std::vector<std::string> argv = {"gio", "launch", entry};
    if (!folder.empty()) argv.push_back(folder);
    platform::CommandResult run = platform::RunCommand(argv, platform::CommandLimits{});
    EXPECT_TRUE(run.ExitedCleanly()) << run.errorOutput;
    return NextArgs();
  }

  // The value of the first "Exec=" line of a desktop file.
  static std::string ExecValue(const std::string& text) {
    size_t at = text.find("\nExec=");
    if (at == std::string::npos) return "";
    at += 6;
    return text.substr(at, text.find('\n', at) - at);
  }

  std::string Log() {
    log_.Flush();
    return ReadFile(log_.GetLogFile());
  }

  testsupport::TempHome home_;
  std::unique_ptr<platform::RegistryStore> registry_;
  std::unique_ptr<platform::RegistryStore> logRegistry_;
  CLogMgr log_;
  std::string program_;
  std::string terminal_;
  std::string oldPath_;
};

}  // namespace shelltest
