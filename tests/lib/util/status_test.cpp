// The status value: ok holds nothing, failures keep code and text through
// copies and moves, and the text form names the code.
#include <gtest/gtest.h>

#include <utility>

#include "util/Status.h"

namespace {

using util::Status;

TEST(Status, OkIsTheDefaultAndCarriesNoText) {
  Status s;
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(s.code(), Status::Code::kOk);
  EXPECT_EQ(s.message(), "");
  EXPECT_EQ(s.ToString(), "OK");
  // Made with kOk, the text is dropped: ok never allocates.
  EXPECT_TRUE(Status(Status::Code::kOk, "ignored").ok());
  // A Status must be exactly one pointer wide, so code, text and detail all live behind that
  // pointer.
  EXPECT_EQ(sizeof(Status), sizeof(void*));
}

TEST(Status, FailuresKeepCodeAndText) {
  struct Case {
    Status status;
    Status::Code code;
    const char* text;
  };
  // Each factory sets its own code. ToString puts the code's name before a colon and the text; an
  // empty text, as for Cancelled, gives just the name.
  const Case cases[] = {
      {Status::NotFound("no key"), Status::Code::kNotFound, "Not found: no key"},
      {Status::Corruption("bad page"), Status::Code::kCorruption, "Corruption: bad page"},
      {Status::IoError("disk full"), Status::Code::kIoError, "IO error: disk full"},
      {Status::InvalidArgument("x"), Status::Code::kInvalidArgument, "Invalid argument: x"},
      {Status::Cancelled(""), Status::Code::kCancelled, "Cancelled"},
      {Status::DbError("no table"), Status::Code::kDbError, "Database error: no table"},
      {Status::Busy("locked"), Status::Code::kBusy, "Busy: locked"},
      {Status::NotSupported("engine"), Status::Code::kNotSupported, "Not supported: engine"},
      {Status::TimedOut("30 s"), Status::Code::kTimedOut, "Timed out: 30 s"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.status.ok()) << c.text;
    EXPECT_EQ(c.status.code(), c.code) << c.text;
    EXPECT_TRUE(c.status.Is(c.code)) << c.text;
    EXPECT_EQ(c.status.ToString(), c.text);
  }
}

TEST(Status, CopiesAreIndependentAndMovesLeaveOk) {
  Status a = Status::IoError("first");
  // b starts as a copy of a, and reassigning b must leave a's text as it was.
  Status b = a;
  EXPECT_EQ(b.message(), "first");
  b = Status::Busy("second");
  EXPECT_EQ(a.message(), "first");  // the copy owns its own text
  EXPECT_EQ(b.message(), "second");
  b = a;
  b = b;  // self-assignment keeps the value
  EXPECT_EQ(b.ToString(), "IO error: first");
  Status c = std::move(a);
  EXPECT_EQ(c.code(), Status::Code::kIoError);
  b = Status::OK();
  EXPECT_TRUE(b.ok());
}

// A detail type must supply Clone, here copying the whole Extra with its number, so that a copied
// Status can hold its own detail, as the differing pointers below show.
struct Extra final : Status::Detail {
  explicit Extra(int n) : number(n) {}
  int number;
  std::unique_ptr<Detail> Clone() const override { return std::make_unique<Extra>(*this); }
};

TEST(Status, DetailTravelsWithEveryCopyAndOkHasNone) {
  // The detail is passed as a unique_ptr, so the status takes ownership of it.
  Status a(Status::Code::kDbError, "refused", std::make_unique<Extra>(19));
  Status b = a;
  // Overwriting a must not affect b's detail, which still reads 19.
  a = Status::IoError("other");  // the copy keeps a detail of its own
  ASSERT_NE(b.detail(), nullptr);
  EXPECT_EQ(dynamic_cast<const Extra*>(b.detail())->number, 19);
  Status c;
  c = b;
  // Copy-assignment gives c a separate detail object carrying the same number.
  EXPECT_NE(c.detail(), b.detail());
  EXPECT_EQ(dynamic_cast<const Extra&>(*c.detail()).number, 19);
  EXPECT_EQ(a.detail(), nullptr);
  // A kOk status drops a detail passed to it, just as it drops text.
  EXPECT_EQ(Status(Status::Code::kOk, "", std::make_unique<Extra>(1)).detail(), nullptr);
}

}  // namespace

// Built from a value, the StatusOr is ok and * and -> reach the string. Built from a failure, it
// keeps that status, and * then yields an empty string.
TEST(StatusOr, HoldsTheValueOrTheFailure) {
  util::StatusOr<std::string> found(std::string("text"));
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, "text");
  EXPECT_EQ(found->size(), 4u);

  util::StatusOr<std::string> missing(util::Status::NotFound("no such file"));
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.status().Is(util::Status::Code::kNotFound));
  EXPECT_EQ(missing.status().message(), "no such file");
  EXPECT_EQ(*missing, "");
}
