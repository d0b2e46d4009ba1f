// The filter table and running a filter program for one document.
#include "readers/FilterReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <vector>

#include "text/CleanupText.h"
#include "readers/InputFile.h"
#include "readers/ReadLimits.h"
#include "log/LogMgr.h"
#include "platform/Folders.h"
#include "platform/RunCommand.h"
#include "util/Format.h"
#include "util/TextHelpers.h"

namespace {

constexpr const char* kLoadError = "CiFilterMgr, LoadIFilter error:";
constexpr const char* kInitError = "CiFilterMgr, pFilt->Init error:";

using util::Lower;

std::string NormalExt(std::string ext) {
  ext = Lower(ext);
  if (!ext.empty() && ext[0] != '.') ext.insert(ext.begin(), '.');
  return ext;
}

// The first line of a program's complaint, for the error text.
std::string FirstLine(const std::string& s) {
  // This keeps the text up to the first CR or LF, cut to 200 characters. Output that starts with a
  // line break gives "".
  std::string line = s.substr(0, s.find_first_of("\r\n"));
  return line.size() > 200 ? line.substr(0, 200) : line;
}

// The arguments of a filter line with the document's path put in.
std::vector<std::string> FilterArgs(std::vector<std::string> args, const std::string& path) {
  // A path that looks like an option is made plainly a path.
  std::string arg = path.empty() || path[0] != '-' ? path : "./" + path;
  // Every argument containing "%f" is rewritten. For example, {"unrtf","--text","%f"} with path
  // "-x.rtf" gives {"unrtf","--text","./-x.rtf"}. With no "%f", the path is appended as the last
  // argument.
  bool placed = false;
  for (std::string& a : args) {
    if (a.find("%f") == std::string::npos) continue;
    util::ReplaceAll(a, "%f", arg);
    placed = true;
  }
  if (!placed) args.push_back(arg);
  return args;
}

}  // namespace

// The limits start at the ReadLimits.h defaults and can be replaced with SetLimits.
CiFilterMgr::CiFilterMgr()
    : timeoutMs_(fulltext::kFilterTimeoutMs), maxOutput_(fulltext::kMaxFilterOutput) {}

std::string CiFilterMgr::_GetHrDesc(const std::string& prefix, uint32_t hr) {
  const char* format;
  switch (hr) {
    case kS_OK: format = "%s hr=S_OK (0x%X) The operation was completed successfully."; break;
    case kE_FAIL: format = "%s hr=E_FAIL (0x%X) An unknown error has occurred."; break;
    case kFILTER_E_PASSWORD:
      format = "%s hr=FILTER_E_PASSWORD (0x%X) File was not filtered due to password protection.";
      break;
    case kFILTER_E_UNKNOWNFORMAT:
      format = "%s hr=FILTER_E_UNKNOWNFORMAT (0x%X) The document format is not recognized by the filter.";
      break;
    case kE_ACCESSDENIED:
      format = "%s hr=E_ACCESSDENIED (0x%X) The function was denied access to the filter file.";
      break;
    case kE_HANDLE:
      format =
          "%s hr=E_HANDLE (0x%X) The function encountered an invalid handle, probably due to a "
          "low-memory situation.";
      break;
    case kE_OUTOFMEMORY:
      format =
          "%s hr=E_OUTOFMEMORY (0x%X) The function did not have sufficient memory or other "
          "resources to complete the operation.";
      break;
    case kE_INVALIDARG: format = "%s hr=E_INVALIDARG (0x%X) The function received an invalid parameter."; break;
    default: format = "%s hr=Unknown (0x%X) use Google for details."; break;
  }
  // The prefix goes in as a %s argument, so a '%' inside it is printed as it is. The code is
  // printed in hex.
  return StrFormat(format, prefix.c_str(), hr);
}

std::string CiFilterMgr::FilterFile() const {
  // The default path is built on each call, so the table is looked up in the data folder as it is
  // at that moment.
  return filterFile_.empty() ? platform::DataFolder() + "Filters.conf" : filterFile_;
}

std::string CiFilterMgr::CommandFor(const std::string& ext) {
  std::string file = FilterFile();
  struct stat st;
  // When the table file cannot be stat'ed, the cached table is dropped and every extension has no
  // command. If the file comes back, it is read afresh.
  if (::stat(file.c_str(), &st) != 0) {
    table_.clear();
    loadedFile_.clear();
    return {};
  }
  // The cache is keyed on path, size and modification time to the nanosecond; a change that keeps
  // all three leaves the old table in use.
  bool same = file == loadedFile_ && st.st_size == loadedSize_ &&
              st.st_mtim.tv_sec == loadedTime_.tv_sec && st.st_mtim.tv_nsec == loadedTime_.tv_nsec;
  if (!same) {
    table_.clear();
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      // A line needs an extension, then blanks, then a command. A line holding only an extension
      // is skipped. Trailing CR, spaces and tabs are cut, so files with CR LF line ends work.
      size_t start = line.find_first_not_of(" \t\r");
      if (start == std::string::npos || line[start] == '#') continue;
      size_t endExt = line.find_first_of(" \t", start);
      if (endExt == std::string::npos) continue;
      size_t command = line.find_first_not_of(" \t", endExt);
      if (command == std::string::npos) continue;
      std::string cmd = line.substr(command);
      while (!cmd.empty() && (cmd.back() == '\r' || cmd.back() == ' ' || cmd.back() == '\t')) cmd.pop_back();
      // emplace never overwrites, so after NormalExt ".RTF" and "rtf" are one key and the earlier
      // line keeps it.
      table_.emplace(NormalExt(line.substr(start, endExt - start)), cmd);  // the first line wins
    }
    loadedFile_ = file;
    loadedSize_ = st.st_size;
    loadedTime_ = st.st_mtim;
  }
  auto it = table_.find(NormalExt(ext));
  return it == table_.end() ? std::string() : it->second;
}

util::Status CiFilterMgr::OpenReadAll(CLogMgr* log, int64_t sizeHint, const std::string& path,
                                      const std::string& ext, std::string& text, bool display, bool attributes) {
  // The output and partial_ are reset first, so nothing from a previous read survives a failing
  // one.
  text.clear();
  partial_ = false;
  auto fail = [&](util::Status::Code code, const std::string& message) {
    if (log) log->AlwaysLog(message);
    return util::Status(code, message);
  };
  using Code = util::Status::Code;

  std::string command = CommandFor(ext);
  if (command.empty())
    return fail(Code::kNotSupported, _GetHrDesc(kLoadError, kFILTER_E_UNKNOWNFORMAT) + " No filter for \"" + ext +
                                         "\" in " + FilterFile());
  std::vector<std::string> args;
  util::Status split = platform::SplitCommandLine(command, args);
  const std::string& splitError = split.message();
  // A split error, or a command line that splits into no arguments, is reported as an invalid
  // argument.
  if (!split.ok() || args.empty())
    return fail(Code::kInvalidArgument, _GetHrDesc(kLoadError, kE_INVALIDARG) + " " + FilterFile() + ": " +
                                            (splitError.empty() ? "empty command" : splitError) + " for \"" + ext +
                                            "\"");

  // The document must be readable by us; an empty one holds no text.
  {
    // The file is opened only to check it, and it is closed at the end of this block before the
    // filter runs; the filter gets the path, not the descriptor.
    fulltext::InputFile file;
    util::Status opened = file.Open(path);
    if (!opened.ok())
      return fail(opened.code(), _GetHrDesc(kLoadError, file.OpenErrno() == EACCES ? kE_ACCESSDENIED : kE_FAIL) +
                                     " " + opened.message());
    // An empty file returns success with no text and never runs the filter; partial_ stays false.
    if (file.Size() == 0) return util::Status::OK();
  }

  platform::CommandLimits limits;
  limits.timeoutMs = timeoutMs_;
  limits.maxOutput = maxOutput_;
  platform::CommandResult run = platform::RunCommand(FilterArgs(args, path), limits);
  if (!run.started) {
    // EACCES maps to access denied; any other start errno maps to E_FAIL.
    uint32_t hr = run.startError == EACCES ? kE_ACCESSDENIED : kE_FAIL;
    return fail(Code::kNotSupported, _GetHrDesc(kLoadError, hr) + " Cannot run " + args[0] + ": " +
                                         fulltext::SystemMessage(run.startError));
  }
  // A timeout is tested before the exit status, so it is reported as a timeout whatever the
  // program's exit.
  if (run.timedOut)
    return fail(Code::kTimedOut, StrFormat("CiFilterMgr, filter %s stopped after %.1f seconds", args[0].c_str(),
                                           timeoutMs_ / 1000.0));
  // When the output reached the cap, a signal or nonzero exit is not an error; the capped output
  // is kept as a partial read.
  if (!run.outputCapped && (run.signal != 0 || run.exitCode != 0)) {
    std::string why = run.signal ? StrFormat("ended by signal %d", run.signal)
                                 : StrFormat("exit code %d", run.exitCode);
    std::string said = FirstLine(run.errorOutput);
    return fail(Code::kIoError, _GetHrDesc(kInitError, kE_FAIL) + " " + args[0] + ": " + why +
                                    (said.empty() ? "" : " (" + said + ")"));
  }
  partial_ = run.outputCapped;
  text = std::move(run.output);
  // Every NUL byte is removed from the output before the text is returned.
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  if (display) CCleanupText::CleanUp(text, true, log);
  return util::Status::OK();
}
