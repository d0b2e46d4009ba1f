// The checksum tool: the printed checksum, the verification texts and their
// exit codes, and the options it refuses.
#include <gtest/gtest.h>

#include <sstream>

#include "common/RunProgram.h"
#include "common/TempDir.h"
#include "tools/ChecksumTool.h"

namespace {

// Outcome of one in-process tool run: the return code plus everything the tool wrote to its output
// and error streams.
struct ToolRun {
  int rc;
  std::string out, err;
};

// Gives the tool fresh string streams, so every call starts with empty output. The return value is
// the same exit code the process tests check: 0 for success, 1 for a failed verify or open, 2 for
// a refused request.
ToolRun Checksum(const ChecksumToolArgs& args) {
  std::ostringstream out, err;
  int rc = RunChecksumTool(args, out, err);
  return {rc, out.str(), err.str()};
}

TEST(ChecksumTool, PrintsAndVerifiesInEveryAlgorithm) {
  testfiles::TempDir dir;
  const std::string file = dir.Write("abc.txt", "abc");
  // The names mix upper and lower case, so the algorithm lookup must not depend on case. Each
  // expected checksum is lowercase hex followed by exactly one line break.
  const struct {
    const char* name;
    const char* hex;
  } kCases[] = {
      {"crc32", "352441c2"},
      {"GOST", "f3134348c44fb1b2a277729e2285ebb5cb5e0f29c975bc753b70497c06a4d51d"},
      {"md2", "da853b0d3f88d99b30283a69e6ded6bb"},
      {"MD4", "a448017aaf21d8525fc10ae87aa6729d"},
      {"MD5", "900150983cd24fb0d6963f7d28e17f72"},
      {"sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SHA2-256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha2-384",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ChecksumToolArgs args;
    args.file = file;
    args.algorithm = c.name;
    ToolRun r = Checksum(args);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.hex) + "\n");
  }

  ChecksumToolArgs args;
  args.file = file;  // MD5 when no algorithm is named
  args.verifyGiven = true;
  args.verify = "90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72";  // pasted in format 4
  // The pasted value is uppercase and split by spaces, yet it passes. The comparison therefore
  // ignores the spacing and case of the given text, while the report shows the actual checksum in
  // lowercase.
  ToolRun pass = Checksum(args);
  EXPECT_EQ(pass.rc, 0);
  EXPECT_EQ(pass.out, "Checksum Verify: PASS\n   MD5 Checksum: 900150983cd24fb0d6963f7d28e17f72\n");

  // A mismatch returns 1. The provided value is echoed exactly as given, on its own tab-marked
  // line above the actual checksum.
  args.verify = "00";
  ToolRun fail = Checksum(args);
  EXPECT_EQ(fail.rc, 1);
  EXPECT_EQ(fail.out,
            "Checksum Verify: FAIL\n   Provided  -->\tMD5 Checksum: 00\n"
            "   Actual  -->\tMD5 Checksum: 900150983cd24fb0d6963f7d28e17f72\n");

  args.verifyGiven = false;
  args.formatGiven = true;
  // With verify turned off and format 3 chosen, the same MD5 is printed as uppercase hex without
  // spaces.
  args.format = "3";
  EXPECT_EQ(Checksum(args).out, "900150983CD24FB0D6963F7D28E17F72\n");
}

// Unknown names and options are usage errors (2), which is kept apart from a file that cannot be
// opened (1).
TEST(ChecksumTool, RefusesWhatItCannotDo) {
  testfiles::TempDir dir;
  ChecksumToolArgs args;
  args.file = dir.Write("f", "x");
  // "SHA3" is not among the accepted names.
  args.algorithm = "SHA3";
  EXPECT_EQ(Checksum(args).rc, 2);
  args.algorithm = "MD5";
  args.formatGiven = true;
  // Format 5 is out of range for the formats the tool accepts, even with a valid algorithm.
  args.format = "5";
  EXPECT_EQ(Checksum(args).rc, 2);
  args.formatGiven = false;
  // A missing file is a run-time failure. It returns 1, not 2, and the error stream says which
  // step went wrong.
  args.file = dir.Path("missing");
  ToolRun r = Checksum(args);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("Error opening file"), std::string::npos) << r.err;
  // An empty file name counts as a usage error (2), unlike a name that points at nothing.
  args.file = "";
  EXPECT_EQ(Checksum(args).rc, 2);
}

TEST(ChecksumTool, TheRoleAsAProcess) {
  testfiles::TempDir dir;
  const std::string file = dir.Write("msg.txt", "message digest");
  // The program's home is the temporary folder, passed with a trailing slash.
  const std::string scratch = dir.Path("") + "/";
  // Runs the real program. The role comes first with a leading slash, the file next, and each
  // option value follows its switch. Here a lowercase algorithm name is given again.
  testprog::Outcome run = testprog::RunLookwise({"/Checksum", file, "--algorithm", "md4"}, scratch);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "d9130a8164549fe818874806e1c7014b\n");
  // With no --algorithm the verify uses MD5, and an uppercase value still passes. The rfind(...,
  // 0) == 0 test checks that the output starts with the PASS line.
  run = testprog::RunLookwise({"/Checksum", file, "--verify", "F96B697D7CB7938D525A2F31AAF161D0"}, scratch);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Checksum Verify: PASS\n", 0), 0u) << run.out;
  run = testprog::RunLookwise({"/Checksum", file, "--verify", "abc"}, scratch);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out.rfind("Checksum Verify: FAIL\n", 0), 0u) << run.out;
  // An unknown algorithm name is refused with exit code 2 in the process as well.
  run = testprog::RunLookwise({"/Checksum", file, "--algorithm", "nope"}, scratch);
  EXPECT_EQ(run.exitCode, 2);
}

}  // namespace
