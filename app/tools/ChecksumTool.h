// The checksum tool on the terminal:
//
//   Lookwise56 /Checksum FILE [--algorithm NAME] [--format N] [--verify HEX]
//
// prints the checksum of FILE (NAME one of CRC32, GOST, MD2, MD4, MD5, SHA1,
// SHA2-256, SHA2-384, SHA2-512, any case; MD5 when not given; N the output
// format 0 to 4), or, with --verify, compares it with HEX and prints
// "Checksum Verify: PASS" or "Checksum Verify: FAIL" with both texts.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct ChecksumToolArgs {
  std::string file;
  std::string algorithm = "MD5";
  bool formatGiven = false;
  std::string format;
  bool verifyGiven = false;
  std::string verify;
  bool showProgress = true;  // a progress line on a terminal while reading
};

// Names of the "--name value" options of the tool (without dashes).
const std::vector<std::string>& ChecksumValueOptionNames();

// Reads an algorithm name ("sha2-384", "MD5", ...) into a CHash algorithm
// id and SHA2 strength; false for a name the tool does not know.
bool ParseChecksumAlgorithm(const std::string& name, int& algorithm, int& sha2Bits);

// The verification text: PASS when `provided` is `actual` (letter case and
// blanks aside, so a checksum pasted in any of the formats matches).
std::string ChecksumVerifyText(const std::string& algorithmName, const std::string& provided,
                               const std::string& actual, bool* passed);

// Runs the tool: 0 when the checksum was printed or verified, 1 when it
// could not be computed or the verification failed, 2 for a bad option.
int RunChecksumTool(const ChecksumToolArgs& args, std::ostream& out, std::ostream& err);
