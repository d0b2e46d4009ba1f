// Outside libraries loaded at first use: a table of functions is filled
// from the library, typed as its header declares them, and a library or
// function that is missing gives a message naming the file and the package
// to install. zlib stands in for any library.
#include "platform/LazyLibrary.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// inflateInit is a macro for inflateInit_: the table holds the real name.
#define LW_TEST_Z_FUNCTIONS(X) X(crc32) X(zlibVersion) X(inflateInit_) X(inflateEnd)
LW_LIBRARY_API(TestZApi, LW_TEST_Z_FUNCTIONS);

constexpr platform::LibraryInfo kZ = {"the test library", "libz.so.1", "LOOKWISE_TEST_LIBZ", "zlib1g",
                                      "to run this test"};

TEST(LazyLibrary, FillsATypedTableOnceAndItsFunctionsWork) {
  util::StatusOr<const TestZApi*> first = platform::LoadOnce<TestZApi>(kZ);
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  const TestZApi& z = **first;
  const std::string text = "123456789";
  EXPECT_EQ(z.crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())), 0xCBF43926u);
  EXPECT_EQ(std::string(z.zlibVersion()).substr(0, 2), std::string(ZLIB_VERSION).substr(0, 2));
  // The header's macro expands to the table's member.
  z_stream stream{};
  EXPECT_EQ(z.inflateInit(&stream), Z_OK);
  EXPECT_EQ(z.inflateEnd(&stream), Z_OK);

  util::StatusOr<const TestZApi*> again = platform::LoadOnce<TestZApi>(kZ);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);
}

TEST(LazyLibrary, AMissingLibraryOrFunctionSaysWhatAndWhichPackage) {
  struct Case {
    const char* file;  // what LOOKWISE_TEST_LIBZ names; null for the soname
    std::vector<const char*> symbols;
    util::Status::Code code;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"/nonexistent/libz-gone.so.1", {"crc32"}, util::Status::Code::kNotFound,
       {"the test library /nonexistent/libz-gone.so.1 cannot be loaded (",
        "); install the package zlib1g to run this test"}},
      {nullptr, {"crc32", "lookwise_no_such_function"}, util::Status::Code::kNotSupported,
       {"the test library libz.so.1 is not usable (", "lookwise_no_such_function"}},
      // A file that is not a library at all.
      {"/etc/hostname", {"crc32"}, util::Status::Code::kNotFound, {"the test library /etc/hostname cannot be loaded ("}},
  };
  for (const Case& c : cases) {
    if (c.file)
      setenv("LOOKWISE_TEST_LIBZ", c.file, 1);
    else
      unsetenv("LOOKWISE_TEST_LIBZ");
    std::vector<void*> addresses(c.symbols.size());
    util::StatusOr<std::unique_ptr<platform::SharedLibrary>> opened =
        platform::OpenWithSymbols(kZ, c.symbols.data(), c.symbols.size(), addresses.data());
    unsetenv("LOOKWISE_TEST_LIBZ");
    ASSERT_FALSE(opened.ok()) << (c.file ? c.file : "soname");
    EXPECT_EQ(opened.status().code(), c.code) << opened.status().ToString();
    for (const std::string& part : c.said)
      EXPECT_NE(opened.status().message().find(part), std::string::npos) << opened.status().message();
  }
}

}  // namespace
