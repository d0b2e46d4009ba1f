// The office documents of the reader tests, made once per test by
// LibreOffice through make_office_documents.py: memo.* (a text of two
// lines), budget.* (a table), slides.* (two slides), pages.pdf (three
// pages), locked.* (protected by a password) and cut.* (damaged).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "common/Files.h"
#include "common/RunProgram.h"
#include "readers/OfficeProcess.h"

namespace officetest {

// Makes the documents in `folder` (ending in "/"); the office's scratch
// profile goes to `profile`. False when the office could not make them.
inline bool MakeOfficeDocuments(const std::string& folder, const std::string& profile) {
  const std::string office = fulltext::COfficeProcess::FindOffice();
  if (office.empty()) return false;
  std::string command = "/usr/bin/python3 " +
                        testprog::ShellQuote(std::string(LOOKWISE_SOURCE_DIR) + "/tests/common/make_office_documents.py") +
                        " " + testprog::ShellQuote(office) + " " + testprog::ShellQuote(profile) + " " +
                        testprog::ShellQuote(folder) + " </dev/null >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // Damaged copies: the first part of each good file.
  for (const char* name : {"memo.doc", "budget.xls", "slides.ppt"}) {
    std::string bytes = testfiles::ReadFile(folder + name);
    std::string ext = std::string(name).substr(std::string(name).find('.'));
    testfiles::WriteFile(folder + "cut" + ext, bytes.substr(0, bytes.size() / 3));
  }
  return true;
}

}  // namespace officetest
