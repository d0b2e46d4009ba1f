// The checksum tool: options, the checksum and its verification.
#include "tools/ChecksumTool.h"

#include <strings.h>
#include <unistd.h>

#include <ostream>
#include <thread>

#include "hash/Hash.h"
#include "ui/SearchOutput.h"
#include "util/Format.h"

namespace {

// Hex digits only, lower case: how a pasted checksum is compared.
std::string Normalised(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Blanks, colons, dashes and line ends are dropped and upper-case letters are lowered:
    // "AB:CD-ef" becomes "abcdef". Other characters are kept and compared as they are.
    if (c == ' ' || c == '\t' || c == ':' || c == '-' || c == '\r' || c == '\n') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// The quoted texts end lines in CR LF; a terminal and a script want LF.
std::string TerminalLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

}  // namespace

const std::vector<std::string>& ChecksumValueOptionNames() {
  static const std::vector<std::string> kNames = {"algorithm", "format", "verify"};
  return kNames;
}

bool ParseChecksumAlgorithm(const std::string& name, int& algorithm, int& sha2Bits) {
  static const struct {
    const char* name;
    int algorithm;
    int bits;
  } kNames[] = {
      {"CRC32", hash::haCRC32, 256}, {"GOST", hash::haGOST, 256},        {"MD2", hash::haMD2, 256},
      {"MD4", hash::haMD4, 256},     {"MD5", hash::haMD5, 256},          {"SHA1", hash::haSHA1, 256},
      {"SHA2", hash::haSHA2, 256},   {"SHA2-256", hash::haSHA2, 256},    {"SHA2-384", hash::haSHA2, 384},
      {"SHA2-512", hash::haSHA2, 512},
  };
  for (const auto& n : kNames) {
    if (strcasecmp(n.name, name.c_str()) == 0) {
      algorithm = n.algorithm;
      sha2Bits = n.bits;
      return true;
    }
  }
  return false;
}

std::string ChecksumVerifyText(const std::string& algorithmName, const std::string& provided,
                               const std::string& actual, bool* passed) {
  // An empty computed checksum never passes, even against an empty text.
  const bool pass = !actual.empty() && Normalised(provided) == Normalised(actual);
  if (passed) *passed = pass;
  if (pass) return StrFormat("Checksum Verify: PASS\r\n   %s: %s\r\n", algorithmName.c_str(), actual.c_str());
  return StrFormat("Checksum Verify: FAIL\r\n   Provided  -->\t%s: %s\r\n   Actual  -->\t%s: %s\r\n",
                   algorithmName.c_str(), provided.c_str(), algorithmName.c_str(), actual.c_str());
}

int RunChecksumTool(const ChecksumToolArgs& args, std::ostream& out, std::ostream& err) {
  // A file name starting with "--" is an option that took the file's place, so it counts as no
  // file.
  if (args.file.empty() || args.file.compare(0, 2, "--") == 0) {
    err << "Checksum: name the file: /Checksum FILE [--algorithm NAME] [--format N] [--verify HEX]\n";
    return 2;
  }
  int algorithm = 0, bits = 256;
  if (!ParseChecksumAlgorithm(args.algorithm, algorithm, bits)) {
    err << "Checksum: --algorithm takes CRC32, GOST, MD2, MD4, MD5, SHA1, SHA2-256, SHA2-384 or SHA2-512, not \""
        << DisplayText(args.algorithm) << "\"\n";
    return 2;
  }
  int format = 0;
  if (args.formatGiven) {
    // Exactly one digit from 0 to 4: "5", "10" and "" are rejected.
    if (args.format.size() != 1 || args.format[0] < '0' || args.format[0] > '4') {
      err << "Checksum: --format takes a number from 0 to 4, not \"" << DisplayText(args.format) << "\"\n";
      return 2;
    }
    format = args.format[0] - '0';
  }

  CHash hash;
  hash.SetHashFile(args.file);
  hash.SetHashAlgorithm(algorithm);
  hash.SetSHA2Strength(bits);
  hash.SetHashOperation(2);
  hash.SetHashFormat(format);
  hash.SetRead_Default();
  // hardware_concurrency may report 0, which also gives false here.
  const bool useSystem = std::thread::hardware_concurrency() > 1;
  // The progress line appears only when it was asked for and stderr is a terminal.
  const util::StatusOr<std::string> sum = hash.Compute(useSystem, args.showProgress && isatty(STDERR_FILENO));
  if (!sum.ok()) {
    // A cancelled run gets its own message. Other errors have their CR LF line ends turned into LF
    // first.
    if (sum.status().Is(util::Status::Code::kCancelled))
      err << "Checksum: Canceled by user\n";
    else
      err << "Checksum: " << DisplayText(TerminalLines(sum.status().message())) << "\n";
    return 1;
  }
  const std::string& checksum = *sum;
  if (!args.verifyGiven) {
    // Without --verify the checksum alone is printed, and the exit code is 0.
    out << checksum << "\n";
    return 0;
  }
  bool passed = false;
  // The given text is passed through DisplayText before it is compared and printed. A FAIL prints
  // both texts and returns 1.
  out << TerminalLines(ChecksumVerifyText(hash.GetHashAlgorithmName(), DisplayText(args.verify), checksum, &passed));
  return passed ? 0 : 1;
}
