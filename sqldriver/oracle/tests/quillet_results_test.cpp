// Column descriptions, fetching rows, growing buffers and the failures of each.
#include <cstring>
#include <string>
#include <vector>

#include "sqldriver/oracle/tests/quillet_test_host.h"

namespace quillet_test {
namespace {

using ::testing::StartsWith;

// Builds the string from the pointer and the reported size rather than from a terminator, so
// unterminated CLOB and BLOB values and values holding zero bytes compare exactly; it is only used
// on columns known to be non-null, since null columns report size -1 and a null pointer.
std::string value_text(void** values, int* sizes, int column) {
  return std::string(static_cast<const char*>(values[column]), static_cast<size_t>(sizes[column]));
}

// Each test starts with a nine-column table holding three rows and a connected driver;
// `connected_` snapshots the live counts right after connecting, so a test can compare against it
// to check that everything a query allocated was released.
class ResultsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    exec(
        "CREATE TABLE people (id INTEGER, name VARCHAR2(30) NOT NULL, code CHAR(5), tag RAW(4), notes CLOB, "
        "photo BLOB, ratio FLOAT(10), amount NUMBER(10,2), born DATE)");
    // 5000 bytes ending in 'Z', so a value cut short or shifted by one byte fails on its last
    // character.
    notes_.assign(5000, 'n');
    notes_[4999] = 'Z';
    photo_.resize(100000);
    for (size_t i = 0; i < photo_.size(); ++i) {
      // The pattern varies byte by byte and includes zero bytes (i = 0 gives 0), so the BLOB can
      // only be checked by its size, never as terminated text.
      photo_[i] = static_cast<char>((i * 31) ^ (i >> 8));
    }
    sqlite3_stmt* insert = nullptr;
    // The long CLOB and BLOB values go in as bound parameters, while the short columns are
    // literals.
    ASSERT_EQ(sqlite3_prepare_v2(db_,
                                 "INSERT INTO people VALUES (1, 'Ann', 'AB', x'0A0B', ?, ?, 0.5, 1234.5, "
                                 "'2024-03-05 14:07:09')",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    // SQLITE_STATIC means SQLite does not copy the data, so `notes_` and `photo_` must stay
    // unchanged until the statement is finalized; as fixture fields they also serve as the
    // expected values.
    sqlite3_bind_text(insert, 1, notes_.data(), static_cast<int>(notes_.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, photo_.data(), static_cast<int>(photo_.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    // Row 2 sets only id and name, so its other seven columns are NULL; the fetch test checks how
    // NULLs come back.
    exec("INSERT INTO people (id, name) VALUES (2, 'Bob')");
    exec("INSERT INTO people VALUES (3, 'Cy', 'CD', x'01', 'short', x'FF', 2.25, -7, '1999-12-31')");
    driver_ = connected_driver();
    ASSERT_NE(driver_, nullptr);
    // Taken after the connection exists, so the connection's own allocations are part of the
    // baseline.
    connected_ = live_counts();
  }

  void TearDown() override {
    // The driver is released before the host fixture tears down, since the host's live counts and
    // database outlive it.
    if (driver_ != nullptr) {
      driver_->on_delete(driver_);
    }
    HostTest::TearDown();
  }

  sql_driver* driver_ = nullptr;
  LiveCounts connected_;
  std::string notes_;
  std::string photo_;
};

TEST_F(ResultsTest, FieldDescriptions) {
  // query2 returns 0 on success; on failure the logged messages are printed to explain it.
  ASSERT_EQ(driver_->query2(driver_, "select * from people order by id", nullptr, 0), 0)
      << ::testing::PrintToString(messages());
  EXPECT_EQ(driver_->field_count(driver_), 9);
  // Starts at -1 so the test can tell whether fields() wrote the count at all.
  int count = -1;
  sql_field* fields = driver_->fields(driver_, &count);
  ASSERT_NE(fields, nullptr) << ::testing::PrintToString(messages());
  ASSERT_EQ(count, 9);
  struct Expected {
    int32_t type, flags, length, decimals;
    const char* name;
  };
  // The type, flags, length and decimals each column is expected to report, in select-list order.
  const Expected expected[] = {
      {2, 0, 38, 0, "ID"},    {3, 9, 30, 0, "NAME"},      {3, 0, 5, 0, "CODE"},
      {3, 4, 4, 0, "TAG"},    {3, 8, 256000, 0, "NOTES"}, {3, 12, 256000, 0, "PHOTO"},
      {1, 0, 10, 2, "RATIO"}, {2, 0, 10, 2, "AMOUNT"},    {4, 0, 127, 0, "BORN"},
  };
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(fields[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(fields[i].flags, expected[i].flags) << expected[i].name;
    EXPECT_EQ(fields[i].length, expected[i].length) << expected[i].name;
    EXPECT_EQ(fields[i].decimals, expected[i].decimals) << expected[i].name;
    EXPECT_STREQ(fields[i].name, expected[i].name);
  }
  // Rebuilt on every call.
  EXPECT_EQ(driver_->fields(driver_, &count), fields);
  // The array obtained before the second call is still readable after it, with its last name
  // intact.
  EXPECT_STREQ(fields[8].name, "BORN");
  // A successful describe logs nothing.
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
}

TEST_F(ResultsTest, FetchesTextNumbersDatesNullsAndBlobs) {
  ASSERT_EQ(driver_->query2(driver_, "select * from people order by id", nullptr, 0), 0);
  int* sizes = nullptr;
  void** values = driver_->fetch(driver_, &sizes);
  ASSERT_NE(values, nullptr) << ::testing::PrintToString(messages());
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(value_text(values, sizes, 0), "1");
  EXPECT_EQ(value_text(values, sizes, 1), "Ann");
  // Text columns are also NUL-terminated, so they can be read as C strings.
  EXPECT_STREQ(static_cast<char*>(values[1]), "Ann");
  EXPECT_EQ(value_text(values, sizes, 2), "AB");
  // RAW arrives as hexadecimal text, longer than its first buffer.
  EXPECT_EQ(value_text(values, sizes, 3), "0A0B");
  // A CLOB longer than its first buffer, delivered whole (not terminated).
  EXPECT_EQ(sizes[4], 5000);
  EXPECT_EQ(value_text(values, sizes, 4), notes_);
  EXPECT_EQ(sizes[5], 100000);
  EXPECT_EQ(value_text(values, sizes, 5), photo_);
  EXPECT_EQ(value_text(values, sizes, 6), "0.5");
  EXPECT_EQ(value_text(values, sizes, 7), "1234.5");
  EXPECT_EQ(value_text(values, sizes, 8), "2024-03-05 14:07:09");
  // Kept to check that the next rows reuse the same column buffer instead of allocating a new one.
  void* code_buffer = values[2];

  values = driver_->fetch(driver_, &sizes);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(value_text(values, sizes, 1), "Bob");
  // Every NULL column reports size -1 and a null value pointer; columns 0 and 1 are the only ones
  // row 2 sets.
  for (int column = 2; column < 9; ++column) {
    EXPECT_EQ(sizes[column], -1) << column;
    EXPECT_EQ(values[column], nullptr) << column;
  }

  values = driver_->fetch(driver_, &sizes);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values[2], code_buffer);
  EXPECT_EQ(value_text(values, sizes, 2), "CD");
  EXPECT_EQ(value_text(values, sizes, 3), "01");
  EXPECT_EQ(value_text(values, sizes, 4), "short");
  // A one-byte BLOB is delivered as its raw byte, not as hexadecimal text as RAW is.
  EXPECT_EQ(value_text(values, sizes, 5), "\xFF");
  EXPECT_EQ(value_text(values, sizes, 6), "2.25");
  EXPECT_EQ(value_text(values, sizes, 7), "-7");
  // A DATE stored without a time comes back with a time of 00:00:00.
  EXPECT_EQ(value_text(values, sizes, 8), "1999-12-31 00:00:00");

  // The end of the rows: null without a message.
  EXPECT_EQ(driver_->fetch(driver_, &sizes), nullptr);
  // At the end of the rows the sizes pointer is reset to null as well.
  EXPECT_EQ(sizes, nullptr);
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
  // The BLOB copy of the last row is released with the query.
  driver_->query_close(driver_);
  EXPECT_EQ(live_counts(), connected_);
}

TEST_F(ResultsTest, NumberWithoutPrecisionIsDescribedButFetched) {
  // A NUMBER column declared without precision or scale.
  exec("CREATE TABLE plain (n NUMBER)");
  exec("INSERT INTO plain VALUES (3.14159)");
  ASSERT_EQ(driver_->query2(driver_, "select n from plain", nullptr, 0), 0);
  EXPECT_EQ(driver_->field_count(driver_), 1);
  int count = -1;
  // Describing refuses the column, yet the count is still set to the number of columns and exactly
  // one error is logged.
  EXPECT_EQ(driver_->fields(driver_, &count), nullptr);
  EXPECT_EQ(count, 1);
  const std::vector<std::string> expected = {
      "ERROR: unsupported Oracle SQL field type in 1 query list column: NUMBER without precision is not portable"};
  EXPECT_EQ(messages(), expected);
  int* sizes = nullptr;
  void** values = driver_->fetch(driver_, &sizes);
  ASSERT_NE(values, nullptr);
  // Fetching is not refused: the value arrives as text with all its digits.
  EXPECT_EQ(value_text(values, sizes, 0), "3.14159");
}

TEST_F(ResultsTest, StatementWithoutSelectList) {
  // A statement with no select list still executes through query2 and returns 0.
  ASSERT_EQ(driver_->query2(driver_, "insert into people (id, name) values (4, 'Di')", nullptr, 0), 0);
  EXPECT_EQ(driver_->field_count(driver_), 0);
  int count = -1;
  EXPECT_EQ(driver_->fields(driver_, &count), nullptr);
  EXPECT_EQ(count, 0);
  // fields() logs a warning, not an error, when there are no columns.
  EXPECT_EQ(messages(), std::vector<std::string>{"WARNING: select list has no columns"});
  driver_->query_close(driver_);
  // After the query is closed, the insert made by query2 can be read back.
  EXPECT_EQ(read_back("select name from people where id = 4"), "Di");
}

TEST_F(ResultsTest, EmptyResult) {
  ASSERT_EQ(driver_->query2(driver_, "select name from people where id > 100", nullptr, 0), 0);
  // A non-null placeholder, so the test sees fetch reset sizes to null even when no row is
  // returned.
  int* sizes = reinterpret_cast<int*>(&sizes);
  EXPECT_EQ(driver_->fetch(driver_, &sizes), nullptr);
  EXPECT_EQ(sizes, nullptr);
  EXPECT_TRUE(messages().empty());
}

// A column declared with five characters gets a buffer for five plus a terminator; longer values
// must grow the buffer and be fetched again.
TEST_F(ResultsTest, ValuesLongerThanTheirBufferAreGrownAndFetchedAgain) {
  exec("CREATE TABLE short (v VARCHAR2(5))");
  // Lengths 5 (fits), 6 (exactly one more than fits with its terminator), 12, and 5 again.
  exec("INSERT INTO short VALUES ('abcde'), ('abcdef'), ('abcdefghijkl'), ('vwxyz')");
  ASSERT_EQ(driver_->query2(driver_, "select v from short order by rowid", nullptr, 0), 0);
  int count = 0;
  // The descriptions must be available before the rows are fetched.
  ASSERT_NE(driver_->fields(driver_, &count), nullptr);
  for (const char* expected : {"abcde", "abcdef", "abcdefghijkl", "vwxyz"}) {
    int* sizes = nullptr;
    void** values = driver_->fetch(driver_, &sizes);
    ASSERT_NE(values, nullptr) << expected << ::testing::PrintToString(messages());
    // The reported size excludes the terminator.
    EXPECT_EQ(sizes[0], static_cast<int>(strlen(expected)));
    EXPECT_STREQ(static_cast<char*>(values[0]), expected);
  }
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
}

// The parameter is the length of the long value.
class LongValueTest : public ResultsTest, public ::testing::WithParamInterface<size_t> {};

// Text and CLOB values longer than a 16-bit indicator or returned length can
// report come whole, in a column declared large, one declared small and a CLOB.
TEST_P(LongValueTest, ComesWhole) {
  const size_t length = GetParam();
  std::string value(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    // Cycles through the alphabet with a step of 7 (i = 1 gives 'h'), and the last byte is set to
    // 'Z', so misplaced or missing bytes show up.
    value[i] = static_cast<char>('a' + (i * 7) % 26);
  }
  value[length - 1] = 'Z';
  // The same value goes into a column declared large, one declared with ten characters and a CLOB.
  exec("CREATE TABLE longs (id INTEGER, big VARCHAR2(65535), small VARCHAR2(10), c CLOB)");
  sqlite3_stmt* insert = nullptr;
  // ?1 appears three times, so one binding fills all three columns of row 1.
  ASSERT_EQ(
      sqlite3_prepare_v2(db_, "INSERT INTO longs VALUES (1, ?1, ?1, ?1), (2, 'b', 's', 'c'), (3, NULL, NULL, NULL)", -1,
                         &insert, nullptr),
      SQLITE_OK);
  sqlite3_bind_text(insert, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);

  ASSERT_EQ(driver_->query2(driver_, "select big, small, c from longs order by id", nullptr, 0), 0);
  int* sizes = nullptr;
  void** values = driver_->fetch(driver_, &sizes);
  ASSERT_NE(values, nullptr) << ::testing::PrintToString(messages());
  for (int column = 0; column < 3; ++column) {
    ASSERT_EQ(sizes[column], static_cast<int>(length)) << "column " << column + 1;
    // EXPECT_TRUE keeps a failure from printing two values of up to a megabyte.
    EXPECT_TRUE(value_text(values, sizes, column) == value) << "column " << column + 1;
  }
  // The rows after it come as before.
  values = driver_->fetch(driver_, &sizes);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(value_text(values, sizes, 0), "b");
  EXPECT_EQ(value_text(values, sizes, 1), "s");
  EXPECT_EQ(value_text(values, sizes, 2), "c");
  values = driver_->fetch(driver_, &sizes);
  ASSERT_NE(values, nullptr);
  // Row 3 is all NULL; columns 0 and 2 are checked for size -1.
  EXPECT_EQ(sizes[0], -1);
  EXPECT_EQ(sizes[2], -1);
  EXPECT_EQ(driver_->fetch(driver_, &sizes), nullptr);
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
  driver_->query_close(driver_);
  EXPECT_EQ(live_counts(), connected_);
}

// The lengths sit on either side of 32767/32768 and 65535/65536, then well beyond (1 << 20 is
// 1048576); each test is named after its length.
INSTANTIATE_TEST_SUITE_P(Lengths, LongValueTest, ::testing::Values(32767, 32768, 40000, 65535, 65536, 300000, 1 << 20),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::to_string(info.param); });

TEST_F(ResultsTest, FailedRedefineClosesTheQuery) {
  // A two-character column holding six characters, so fetching the row needs its buffer redefined.
  exec("CREATE TABLE short (v VARCHAR2(2))");
  exec("INSERT INTO short VALUES ('abcdef')");
  ASSERT_EQ(driver_->query2(driver_, "select v from short", nullptr, 0), 0);
  // Arms the stub so the first OCIDefineByPos call, the redefine during fetch, fails.
  ASSERT_EQ(OCIStub_FailNthCall("OCIDefineByPos", 1), 0);
  int* sizes = nullptr;
  EXPECT_EQ(driver_->fetch(driver_, &sizes), nullptr);
  const std::vector<std::string> got = messages();
  ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
  EXPECT_THAT(got[0], StartsWith("ERROR: OCIDefineByPos() failed: OCI status: -1; OCI error string: ORA-03113"));
  EXPECT_THAT(got[1], StartsWith("ERROR: query output  buffer redefine failure (OCI status: -1"));
  EXPECT_EQ(got[2], "ERROR: data retrieval from DB terminated.");
  // The failed redefine closes the query and frees everything it held, so field_count reports -1
  // as when no query has run.
  EXPECT_EQ(live_counts(), connected_);
  EXPECT_EQ(driver_->field_count(driver_), -1);
}

TEST_F(ResultsTest, UnsupportedColumnTypesFailTheQuery) {
  // Three column types the driver cannot set up buffers for.
  exec("CREATE TABLE odd (f BINARY_FLOAT, l LONG, ts TIMESTAMP)");
  const struct {
    const char* query;
    const char* message;
  } cases[] = {
      {"select f from odd", "ERROR: unsupported column (F) data type (100[size:4; prec:0; scale:0])"},
      {"select l from odd", "ERROR: unsupported column (L) data type (8[size:0; prec:0; scale:0])"},
      {"select ts from odd", "ERROR: unsupported column (TS) data type (180[size:11; prec:0; scale:6])"},
  };
  for (const auto& c : cases) {
    // Cleared per case so messages() holds only that case's records.
    RecordingLogger::records.clear();
    // Each unsupported column fails query2 with -1 and logs two errors, with nothing left
    // allocated.
    EXPECT_EQ(driver_->query2(driver_, c.query, nullptr, 0), -1);
    const std::vector<std::string> expected = {c.message, "ERROR: unable to setup buffers for query output"};
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(live_counts(), connected_);
  }
}

// With no query executed, each call is refused with a logged error and its output argument is
// reset.
TEST_F(ResultsTest, ArgumentRefusals) {
  // Both count and sizes start with non-zero, non-null values so the resets to 0 and null are
  // visible.
  int count = 5;
  int* sizes = reinterpret_cast<int*>(&count);
  EXPECT_EQ(driver_->field_count(driver_), -1);
  EXPECT_EQ(driver_->fields(driver_, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(driver_->fetch(driver_, &sizes), nullptr);
  EXPECT_EQ(sizes, nullptr);
  EXPECT_EQ(driver_->field_count(nullptr), -1);
  EXPECT_EQ(driver_->fields(nullptr, &count), nullptr);
  EXPECT_EQ(driver_->fields(driver_, nullptr), nullptr);
  EXPECT_EQ(driver_->fetch(nullptr, &sizes), nullptr);
  EXPECT_EQ(driver_->fetch(driver_, nullptr), nullptr);
  // One message per refused call, in call order; a null driver is reported before a null output
  // argument.
  const std::vector<std::string> expected = {
      "ERROR: results are NULL, query must be executed first",
      "ERROR: results are NULL, query must be executed first",
      "ERROR: results are NULL, query must be executed first",
      "ERROR: argument driver is NULL",
      "ERROR: argument driver is NULL",
      "ERROR: argument count is NULL",
      "ERROR: argument driver is NULL",
      "ERROR: argument sizes is NULL",
  };
  EXPECT_EQ(messages(), expected);
}

// One failure to inject: the stubbed function, which of its calls fails, and the expected start of
// each logged message.
struct InjectedFailure {
  const char* function;
  uint32_t call;
  std::vector<std::string> messages;  // expected start of each message
};

// Lets gtest print the parameter readably when a test fails.
void PrintTo(const InjectedFailure& f, std::ostream* os) {
  *os << "call " << f.call << " of " << f.function << " fails";
}

// Names each test after the function and call number, e.g. OCIAttrGet_20.
std::string PrintInjected(const ::testing::TestParamInfo<InjectedFailure>& info) {
  return std::string(info.param.function) + "_" + std::to_string(info.param.call);
}

void expect_messages(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
  // ASSERT in a void helper returns from the helper only, so the loop never indexes past a list of
  // the wrong size.
  ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_THAT(got[i], StartsWith(expected[i]));
  }
}

// Fails one step of query setup.
class SetupFailure : public ResultsTest, public ::testing::WithParamInterface<InjectedFailure> {};

TEST_P(SetupFailure, ReleasesEverything) {
  const InjectedFailure& f = GetParam();
  ASSERT_EQ(OCIStub_FailNthCall(f.function, f.call), 0);
  EXPECT_EQ(driver_->query2(driver_, "select * from people", nullptr, 0), -1);
  // Disarms the stub so the retry below runs without an injected failure.
  OCIStub_FailNthCall(nullptr, 0);
  expect_messages(messages(), f.messages);
  // A failure at any setup step leaves nothing allocated.
  EXPECT_EQ(live_counts(), connected_);
  // The driver can still run the same query afterwards.
  ASSERT_EQ(driver_->query2(driver_, "select * from people", nullptr, 0), 0);
}

// The last message of every setup failure.
const char* const kSetupFailed = "ERROR: unable to setup buffers for query output";

// Each case fails a different step of setting up the nine columns (column handle, type, name, NOT
// NULL flag, size, precision, scale, buffer define or LOB descriptor); the BLOB cases log an extra
// _define_blob_column line.
INSTANTIATE_TEST_SUITE_P(
    Steps, SetupFailure,
    ::testing::Values(
        InjectedFailure{
            "OCIParamGet", 1, {"ERROR: unable to get parameter(column) handle (OCI status: -1", kSetupFailed}},
        InjectedFailure{"OCIAttrGet", 2, {"ERROR: unable to get column data type (OCI status: -1", kSetupFailed}},
        InjectedFailure{"OCIAttrGet", 3, {"ERROR: unable to get column name (OCI status: -1", kSetupFailed}},
        InjectedFailure{"OCIAttrGet", 4, {"ERROR: unable to get column 'NOT NULL' atribute (OCI status", kSetupFailed}},
        InjectedFailure{"OCIAttrGet", 5, {"ERROR: unable to get column size attribute (OCI status: -1", kSetupFailed}},
        InjectedFailure{"OCIAttrGet", 6, {"ERROR: unable to get column precision attribute (OCI status", kSetupFailed}},
        InjectedFailure{"OCIAttrGet", 7, {"ERROR: unable to get column scale attribute (OCI status: -1", kSetupFailed}},
        InjectedFailure{"OCIAttrGet", 20, {"ERROR: unable to get column data type (OCI status: -1", kSetupFailed}},
        InjectedFailure{"OCIDefineByPos",
                        1,
                        {"ERROR: OCIDefineByPos() failed: OCI status: -1", "ERROR: query output buffer define failed (",
                         kSetupFailed}},
        InjectedFailure{
            "OCIDescriptorAlloc",
            1,
            {"ERROR: _define_blob_column() failed",
             "ERROR: query output buffer define failed (OCI status: -1; OCI error string: ORA-03113: end-of-file on "
             "communication channel)",
             kSetupFailed}},
        InjectedFailure{"OCIDefineByPos",
                        6,
                        {"ERROR: OCIDefineByPos() failed: OCI status: -1", "ERROR: _define_blob_column() failed",
                         "ERROR: query output buffer define failed (", kSetupFailed}}),
    PrintInjected);

// Fails one step of fetching the first row, whose BLOB is read through the LOB calls.
class FetchFailure : public ResultsTest, public ::testing::WithParamInterface<InjectedFailure> {};

TEST_P(FetchFailure, FailsTheRowAndKeepsTheQueryOpen) {
  const InjectedFailure& f = GetParam();
  // Selecting id and photo makes row 1 carry a 100000-byte BLOB and row 2 a NULL one.
  ASSERT_EQ(driver_->query2(driver_, "select id, photo from people order by id", nullptr, 0), 0);
  ASSERT_EQ(OCIStub_FailNthCall(f.function, f.call), 0);
  int* sizes = nullptr;
  void** values = driver_->fetch(driver_, &sizes);
  OCIStub_FailNthCall(nullptr, 0);
  expect_messages(messages(), f.messages);
  // Only a failed LOB close still returns the row with its full value.
  if (std::string(f.function) == "OCILobClose") {
    // A failed close is reported; the value is delivered.
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(value_text(values, sizes, 1), photo_);
  } else {
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(sizes, nullptr);
  }
  // The query is still open: the following rows come. A failed OCI fetch
  // did not move to the next row.
  values = driver_->fetch(driver_, &sizes);
  ASSERT_NE(values, nullptr);
  // A failed OCIStmtFetch yields row 1 again; any other failure already consumed row 1, so row 2
  // follows with its NULL photo.
  if (std::string(f.function) == "OCIStmtFetch") {
    EXPECT_EQ(value_text(values, sizes, 0), "1");
    EXPECT_EQ(value_text(values, sizes, 1), photo_);
  } else {
    EXPECT_EQ(value_text(values, sizes, 0), "2");
    EXPECT_EQ(sizes[1], -1);
  }
  driver_->query_close(driver_);
  // Closing the query after a failed row releases everything, BLOB copies included.
  EXPECT_EQ(live_counts(), connected_);
}

// Covers the row fetch itself and the four LOB steps in order: open, get length, read and close.
INSTANTIATE_TEST_SUITE_P(
    Steps, FetchFailure,
    ::testing::Values(
        InjectedFailure{
            "OCIStmtFetch", 1, {"ERROR: unable to get data from DB (OCI status: -1; OCI error string: ORA-03113"}},
        InjectedFailure{"OCILobOpen", 1, {"ERROR: lob open failed (OCI status: -1"}},
        InjectedFailure{"OCILobGetLength", 1, {"ERROR: lob get length failed (OCI status: -1"}},
        InjectedFailure{"OCILobRead", 1, {"ERROR: lob read failed (OCI status: -1"}},
        InjectedFailure{"OCILobClose", 1, {"ERROR: lob close failed (OCI status: -1"}}),
    PrintInjected);

}  // namespace
}  // namespace quillet_test
