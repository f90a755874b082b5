// Connecting, query templates with text and BLOB binds, refusals and the
// OCI objects they leave behind.
#include <cstring>
#include <string>
#include <vector>

#include "sqldriver/oracle/tests/quillet_test_host.h"

namespace quillet_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class StatementTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    exec("CREATE TABLE t (a VARCHAR2(40), b VARCHAR2(40), c VARCHAR2(40))");
    // The pics table puts BLOB columns at positions two and four with a text column between them,
    // so binds by position must keep mixed kinds in their template order.
    exec("CREATE TABLE pics (id INTEGER, first BLOB, label VARCHAR2(20), second BLOB)");
  }

  // A connected driver with a query open on a row that holds a BLOB.
  sql_driver* driver_on_a_blob_row() {
    // The row gives the helper's query a BLOB column to fetch, so the driver it returns holds
    // query state and a fetched row with a LOB in it.
    exec("INSERT INTO pics (id, first) VALUES (1, x'0102')");
    sql_driver* driver = connected_driver();
    // When connected_driver gives null, the expectations are skipped and the null is returned,
    // leaving the caller's ASSERT_NE to stop the test.
    if (driver != nullptr) {
      int* sizes = nullptr;
      // A query2 with a null parameter array and a count of 0 runs the template without binds; a
      // null array with a nonzero count is refused elsewhere.
      EXPECT_EQ(driver->query2(driver, "select id, first from pics", nullptr, 0), 0);
      // After one fetch the query is still open on its first row, which is the state the
      // disconnect and delete tests need to free.
      EXPECT_NE(driver->fetch(driver, &sizes), nullptr);
    }
    return driver;
  }
};

TEST_F(StatementTest, LibraryRecordAndDriverOperations) {
  EXPECT_EQ(lib_->version, 2);
  EXPECT_STREQ(lib_->name, "Oracle");
  sql_driver* driver = lib_->create_driver();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->lib, lib_);
  EXPECT_NE(driver->priv, nullptr);
  // Each of the nine operation pointers is cast to void* so that all of them can be checked for
  // null in one loop.
  for (void* operation : {reinterpret_cast<void*>(driver->connect), reinterpret_cast<void*>(driver->disconnect),
                          reinterpret_cast<void*>(driver->query), reinterpret_cast<void*>(driver->query2),
                          reinterpret_cast<void*>(driver->field_count), reinterpret_cast<void*>(driver->fields),
                          reinterpret_cast<void*>(driver->fetch), reinterpret_cast<void*>(driver->query_close),
                          reinterpret_cast<void*>(driver->on_delete)}) {
    EXPECT_NE(operation, nullptr);
  }
  // A created driver holds its environment and error handle.
  EXPECT_EQ(live_counts().handles, baseline_.handles + 2);
  // on_delete takes no connection here, and the empty log shows that deleting a created but never
  // connected driver reports nothing.
  driver->on_delete(driver);
  EXPECT_TRUE(messages().empty());
}

TEST_F(StatementTest, PlaceholdersAreBoundByTokenPrefix) {
  sql_driver* driver = connected_driver();
  ASSERT_NE(driver, nullptr);
  // Given in another order than used; '@c@x' begins with '@c@' and fills it.
  const sql_bind_parameter parameters[] = {
      {"@c@x", "third", 5, 0},
      {"@b@", "second", 6, 0},
      {"@a@", "first", 5, 0},
  };
  // The operator<< prints the collected messages only when the assertion fails, so the log of a
  // refused template shows up in the failure output.
  ASSERT_EQ(driver->query2(driver, "insert into t (a, b, c) values (@a@, @b@, @c@)", parameters, 3), 0)
      << ::testing::PrintToString(messages());
  // An INSERT leaves its statement open, and a second query2 before query_close is refused, so
  // every successful run here is closed at once.
  driver->query_close(driver);
  EXPECT_EQ(read_back("select a || ',' || b || ',' || c from t"), "first,second,third");

  // One parameter fills every placeholder with its token.
  const sql_bind_parameter same[] = {{"@x@", "twice", 5, 0}};
  // Reusing one parameter for two placeholders counts as a use of it, so it is not reported as
  // unused.
  ASSERT_EQ(driver->query2(driver, "insert into t (a, b) values (@x@, @x@)", same, 1), 0);
  driver->query_close(driver);
  EXPECT_EQ(read_back("select a || ',' || b from t where a = 'twice'"), "twice,twice");
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());

  // A parameter's value is its first `size` bytes.
  const sql_bind_parameter cut[] = {{"@a@", "abcdef", 3, 0}};
  // Size 3 of "abcdef" stores "abc", so the value is read by its size and not up to a terminating
  // NUL.
  ASSERT_EQ(driver->query2(driver, "insert into t (a) values (@a@)", cut, 1), 0);
  driver->query_close(driver);
  // The 'ab%' filter picks this row only, since the earlier rows of column a hold "first" and
  // "twice".
  EXPECT_EQ(read_back("select a from t where a like 'ab%'"), "abc");
  driver->on_delete(driver);
}

TEST_F(StatementTest, TextAndBlobParametersAtTheirOwnPositions) {
  sql_driver* driver = connected_driver();
  ASSERT_NE(driver, nullptr);
  // The two BLOB values have different lengths, so a swap of the two binds would show up when they
  // are read back.
  std::string first(70000, '\0');
  std::string second(3000, '\0');
  for (size_t i = 0; i < first.size(); ++i) {
    // The value i * 7 + 1 wraps modulo 256 and reaches zero, for example at i = 73 (73 * 7 + 1 =
    // 512). The data therefore holds NUL bytes, and a length taken with strlen would cut it short.
    first[i] = static_cast<char>(i * 7 + 1);
  }
  for (size_t i = 0; i < second.size(); ++i) {
    // The value 255 - i % 251 stays between 5 and 255. It falls by one per byte and restarts every
    // 251 bytes, so a shifted or truncated copy differs from the original.
    second[i] = static_cast<char>(255 - i % 251);
  }
  // The parameters are listed out of template order and mix kinds: the last field is 1 for the two
  // BLOBs and 0 for the text values, and "7" has size 1.
  const sql_bind_parameter parameters[] = {
      {"@second@", second.data(), static_cast<int32_t>(second.size()), 1},
      {"@label@", "label text", 10, 0},
      {"@first@", first.data(), static_cast<int32_t>(first.size()), 1},
      {"@id@", "7", 1, 0},
  };
  // The snapshot is taken after connecting, so only objects made by this query2 can change the
  // counts.
  const LiveCounts before = live_counts();
  ASSERT_EQ(driver->query2(driver, "insert into pics values (@id@, @first@, @label@, @second@)", parameters, 4), 0)
      << ::testing::PrintToString(messages());
  // The locators and temporary LOBs of the binds are gone; the statement stays open.
  EXPECT_EQ(live_counts().descriptors, before.descriptors);
  EXPECT_EQ(live_counts().temporary_lobs, before.temporary_lobs);
  driver->query_close(driver);
  // Once query_close has run, all counts match the snapshot, so the open statement was the only
  // object the insert kept.
  EXPECT_EQ(live_counts(), before);
  // read_back returns a std::string, which keeps the NUL bytes, so the comparison covers every
  // byte of the value.
  EXPECT_EQ(read_back("select first from pics where id = 7"), first);
  EXPECT_EQ(read_back("select second from pics where id = 7"), second);
  EXPECT_EQ(read_back("select label from pics where id = 7"), "label text");

  // An empty BLOB is stored as an empty value.
  const sql_bind_parameter empty[] = {{"@b@", "", 0, 1}};
  // A BLOB parameter with size 0 and an empty value is accepted and bound.
  ASSERT_EQ(driver->query2(driver, "insert into pics (id, first) values (8, @b@)", empty, 1), 0);
  driver->query_close(driver);
  // length() of the stored value is 0 here, read back as the text "0".
  EXPECT_EQ(read_back("select length(first) from pics where id = 8"), "0");
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
  driver->on_delete(driver);
}

// One refused call: the operation to use, its text, its parameters and the messages it must log,
// in order.
struct Refusal {
  const char* name;
  bool plain;  // the plain query operation, given the whole text
  const char* text;
  std::vector<sql_bind_parameter> parameters;
  // The number of messages must match exactly, while each message need only begin with its entry.
  std::vector<std::string> expected;  // start of each message
};

// gtest uses this PrintTo to show a case in failure output by its name, its operation, its text
// and its parameter count.
void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name << " (" << (r.plain ? "query" : "query2") << " \"" << r.text << "\", " << r.parameters.size()
      << " parameters)";
}

class RefusalTest : public StatementTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, RefusedWithItsTextAndNothingLeftAllocated) {
  const Refusal& r = GetParam();
  sql_driver* driver = connected_driver();
  ASSERT_NE(driver, nullptr);
  // Clearing the records first means messages() holds only what the refused call logs.
  RecordingLogger::records.clear();
  const LiveCounts before = live_counts();
  int result;
  if (r.plain) {
    // The plain operation gets the length from strlen. For the empty text that length is 0, which
    // query refuses as a size below 1.
    result = driver->query(driver, r.text, static_cast<int>(strlen(r.text)));
  } else {
    // An empty parameter list is passed as a null array with count 0, the pair that query2 accepts
    // for a template without binds.
    result = driver->query2(driver, r.text, r.parameters.empty() ? nullptr : r.parameters.data(),
                            static_cast<int>(r.parameters.size()));
  }
  // Every case must return -1, including BadStatement, which gets as far as execution before the
  // database refuses it.
  EXPECT_EQ(result, -1);
  const std::vector<std::string> got = messages();
  ASSERT_EQ(got.size(), r.expected.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_THAT(got[i], StartsWith(r.expected[i]));
  }
  // Equal counts show that a refusal frees whatever it allocated before failing, such as a
  // prepared statement or a BLOB bind's locator.
  EXPECT_EQ(live_counts(), before);
  for (const LogRecord& record : RecordingLogger::records) {
    // Each log record must name one of these two files and carry a positive line number.
    EXPECT_TRUE(record.file == "Quillet" || record.file == "sql_drv_common") << record.file;
    EXPECT_GT(record.line, 0);
  }
  // Nothing has been written, and the driver is still usable.
  EXPECT_EQ(read_back("select count(*) from t"), "0");
  // A following query2 succeeds, so a refusal leaves no statement open that would block the next
  // query.
  EXPECT_EQ(driver->query2(driver, "insert into t (a) values ('ok')", nullptr, 0), 0);
  driver->query_close(driver);
  driver->on_delete(driver);
}

// kA and kBlobA share a token but differ in kind, so the unused-parameter check is tested after
// both a text bind and a BLOB bind.
const sql_bind_parameter kA = {"@a@", "1", 1, 0};
const sql_bind_parameter kB = {"@b@", "2", 1, 0};
const sql_bind_parameter kBlobA = {"@a@", "blob", 4, 1};

// Unused parameters are reported with a zero-based index (kB is index 1), while placeholders are
// numbered from 1. The plain query runs its text through the template parser, so '@x@' inside a
// literal is a placeholder, and a single '@' starts one that never closes.
INSTANTIATE_TEST_SUITE_P(
    Templates, RefusalTest,
    ::testing::Values(
        Refusal{"UnusedParameter",
                false,
                "insert into t (a) values (@a@)",
                {kA, kB},
                {"ERROR: detected unused parameter index 1"}},
        Refusal{"UnusedParameterAfterBlobBind",
                false,
                "insert into t (a) values (@a@)",
                {kBlobA, kB},
                {"ERROR: detected unused parameter index 1"}},
        Refusal{"EndsInsidePlaceholder",
                false,
                "insert into t (a) values (@a)",
                {kA},
                {"ERROR: invalid query template, finished parsing inside placeholder",
                 "ERROR: failed to prepare query for execution"}},
        Refusal{
            "EmptyQuery", false, "", {}, {"ERROR: query length is 0", "ERROR: failed to prepare query for execution"}},
        Refusal{"NoParameterForPlaceholder",
                false,
                "insert into t (a, b) values (@a@, @zz@)",
                {kA},
                {"ERROR: no parameter for placeholder 2 (@zz@)"}},
        Refusal{"PlaceholderWithoutParameters",
                false,
                "insert into t (a) values (@a@)",
                {},
                {"ERROR: no parameter for placeholder 1 (@a@)"}},
        Refusal{"PlainQueryWithPlaceholder",
                true,
                "insert into t (a) values ('@x@')",
                {},
                {"ERROR: no parameter for placeholder 1 (@x@)",
                 "ERROR: failed to execute query: insert into t (a) values ('@x@')"}},
        Refusal{"PlainQueryWithAtSign",
                true,
                "insert into t (a) values ('me@example')",
                {},
                {"ERROR: invalid query template, finished parsing inside placeholder",
                 "ERROR: failed to prepare query for execution",
                 "ERROR: failed to execute query: insert into t (a) values ('me@example')"}},
        Refusal{"PlainEmptyQuery", true, "", {}, {"ERROR: passed less then 1 as 'size' argument"}},
        Refusal{"NegativeBlobSize",
                false,
                "insert into t (a) values (@a@)",
                {{"@a@", "x", -1, 1}},
                {"ERROR: parameter for placeholder 1 has a negative size (-1)"}},
        Refusal{"NegativeTextSize",
                false,
                "insert into t (a) values (@a@)",
                {{"@a@", "x", -5, 0}},
                {"ERROR: parameter for placeholder 1 has a negative size (-5)"}},
        Refusal{"BadStatement",
                false,
                "insert into no_such_table values (1)",
                {},
                {"ERROR: statement execute failed (OCI status: -1; OCI error string: ORA-00942: table or view does "
                 "not exist"}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(StatementTest, PlainQueryHandsItsCopyToTheTemplateRunner) {
  sql_driver* driver = connected_driver();
  ASSERT_NE(driver, nullptr);
  // Only the first size bytes run: "insert into t (a) values ('x')" cut after "insert".
  EXPECT_EQ(driver->query(driver, "insert into t (a) values ('x')", 6), -1);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), "ERROR: failed to execute query: insert");
  RecordingLogger::records.clear();
  // 34 is the exact length of this text, so the whole statement runs and returns 0.
  EXPECT_EQ(driver->query(driver, "insert into t (a) values ('whole')", 34), 0);
  driver->query_close(driver);
  EXPECT_EQ(read_back("select a from t"), "whole");
  driver->on_delete(driver);
}

TEST_F(StatementTest, ArgumentAndStateRefusals) {
  // The driver is created but not connected, so every call up to the connect below is refused.
  sql_driver* driver = lib_->create_driver();
  ASSERT_NE(driver, nullptr);
  const LiveCounts created = live_counts();
  EXPECT_EQ(driver->query2(driver, "insert into t (a) values ('x')", nullptr, 0), -1);
  // Disconnecting a driver that never connected only warns, and it frees nothing that
  // create_driver made.
  driver->disconnect(driver);
  // Each null argument is checked before any connection work: username, then password, then
  // database, then driver. The messages appear in that same order.
  EXPECT_EQ(driver->connect(driver, nullptr, nullptr, nullptr, kPassword, path_.c_str()), -1);
  EXPECT_EQ(driver->connect(driver, nullptr, nullptr, kUser, nullptr, path_.c_str()), -1);
  EXPECT_EQ(driver->connect(driver, nullptr, nullptr, kUser, kPassword, nullptr), -1);
  EXPECT_EQ(driver->connect(nullptr, nullptr, nullptr, kUser, kPassword, path_.c_str()), -1);
  // None of these refusals allocates or frees an OCI object.
  EXPECT_EQ(live_counts(), created);
  std::vector<std::string> expected = {
      "ERROR: trying to execute query when not connected",
      "WARNING: already disconnected",
      "ERROR: argument username is NULL",
      "ERROR: argument password is NULL",
      "ERROR: argument database is NULL",
      "ERROR: argument driver is NULL",
  };
  EXPECT_EQ(messages(), expected);
  RecordingLogger::records.clear();

  ASSERT_EQ(driver->connect(driver, nullptr, nullptr, kUser, kPassword, path_.c_str()), 0);
  const sql_bind_parameter parameter = kA;
  // A null template is refused before the parameter arguments are checked.
  EXPECT_EQ(driver->query2(driver, nullptr, nullptr, 0), -1);
  // A nonzero count with a null array is refused, and so is a non-null array with a count of 0.
  EXPECT_EQ(driver->query2(driver, "insert into t (a) values (@a@)", nullptr, 1), -1);
  EXPECT_EQ(driver->query2(driver, "insert into t (a) values (@a@)", &parameter, 0), -1);
  EXPECT_EQ(driver->query2(nullptr, "x", nullptr, 0), -1);
  // After an INSERT the statement stays open until query_close.
  ASSERT_EQ(driver->query2(driver, "insert into t (a) values (@a@)", &parameter, 1), 0);
  // With the first statement still open, the same call is refused and its insert is not run, so t
  // ends with one row.
  EXPECT_EQ(driver->query2(driver, "insert into t (a) values (@a@)", &parameter, 1), -1);
  driver->query_close(driver);
  driver->query_close(driver);  // nothing open: nothing happens
  expected = {
      "ERROR: argument query_template is NULL",
      "ERROR: argument parameters is NULL",
      "ERROR: passed less then 1 as parameter_count",
      "ERROR: argument driver is NULL",
      "ERROR: driver might be in unclean state, call query_close before this method.",
  };
  EXPECT_EQ(messages(), expected);
  EXPECT_EQ(read_back("select count(*) from t"), "1");
  driver->on_delete(driver);

  RecordingLogger::records.clear();
  // Operations on a record without driver state.
  sql_driver empty = {};
  empty.lib = lib_;
  driver = lib_->create_driver();
  ASSERT_NE(driver, nullptr);
  empty.query2 = driver->query2;
  empty.disconnect = driver->disconnect;
  empty.on_delete = driver->on_delete;
  // Each of the three calls logs the same pair of messages: the null priv, then the failed driver
  // lookup.
  EXPECT_EQ(empty.query2(&empty, "x", nullptr, 0), -1);
  empty.disconnect(&empty);
  empty.on_delete(&empty);
  expected = {"ERROR: driver->priv is NULL", "ERROR: _get_drv() failed",    "ERROR: driver->priv is NULL",
              "ERROR: _get_drv() failed",    "ERROR: driver->priv is NULL", "ERROR: _get_drv() failed"};
  EXPECT_EQ(messages(), expected);
  // The real driver is deleted on its own, since the empty record only borrowed its function
  // pointers.
  driver->on_delete(driver);
}

TEST_F(StatementTest, StatementKindFollowsTheFirstKeyword) {
  exec("CREATE TABLE selections (name VARCHAR2(40))");
  sql_driver* driver = connected_driver();
  ASSERT_NE(driver, nullptr);
  // Statements that mention "select" inside a name or literal still run as statements.
  const char* statements[] = {
      "insert into t (a) values ('select')",
      "insert into selections (name) values ('x')",
      "update t set b = 'SELECT' where a = 'select'",
  };
  // A statement that does not start with SELECT or WITH reports 0 fields, even when "select"
  // appears inside a table name or a literal.
  for (const char* statement : statements) {
    ASSERT_EQ(driver->query2(driver, statement, nullptr, 0), 0) << statement << ::testing::PrintToString(messages());
    EXPECT_EQ(driver->field_count(driver), 0) << statement;
    driver->query_close(driver);
  }
  // The insert put 'select' in a and the update set b to 'SELECT', so the single row of t reads
  // "selectSELECT".
  EXPECT_EQ(read_back("select a || b from t"), "selectSELECT");
  EXPECT_EQ(read_back("select name from selections"), "x");
  // Queries in any case, after blanks, and WITH queries.
  const char* queries[] = {
      "Select a from t",
      "  \n\tselect a from t",
      "with q as (select a from t) select a from q",
      "WITH q AS (SELECT a FROM t) SELECT a FROM q",
      // Queries that begin with a comment.
      "/* note */ SELECT a FROM t",
      "-- note\nSELECT a FROM t",
  };
  // Each query returns the one row of t. Its first fetch gives "select" and a second fetch returns
  // null at the end of the rows.
  for (const char* query : queries) {
    ASSERT_EQ(driver->query2(driver, query, nullptr, 0), 0) << query << ::testing::PrintToString(messages());
    EXPECT_EQ(driver->field_count(driver), 1) << query;
    int* sizes = nullptr;
    void** values = driver->fetch(driver, &sizes);
    ASSERT_NE(values, nullptr) << query;
    // The value is built from its pointer and its entry in sizes, so the check does not rely on a
    // terminating NUL.
    EXPECT_EQ(std::string(static_cast<char*>(values[0]), static_cast<size_t>(sizes[0])), "select");
    EXPECT_EQ(driver->fetch(driver, &sizes), nullptr);
    driver->query_close(driver);
  }
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
  driver->on_delete(driver);
}

TEST_F(StatementTest, DisconnectAndDeleteFreeEverything) {
  sql_driver* driver = driver_on_a_blob_row();
  ASSERT_NE(driver, nullptr);
  int* sizes = nullptr;
  // Disconnect drops the open query and the session. Only the two handles made by create_driver
  // stay, and no descriptor from the fetched BLOB row remains.
  driver->disconnect(driver);
  EXPECT_EQ(live_counts().handles, baseline_.handles + 2);
  EXPECT_EQ(live_counts().descriptors, baseline_.descriptors);
  // With the query gone, field_count returns -1 and logs the first expected message.
  EXPECT_EQ(driver->field_count(driver), -1);
  // A second disconnect only warns. Connecting again afterwards works like a first connect.
  driver->disconnect(driver);
  ASSERT_EQ(driver->connect(driver, nullptr, nullptr, kUser, kPassword, path_.c_str()), 0);
  ASSERT_EQ(driver->query2(driver, "select id, first from pics", nullptr, 0), 0);
  ASSERT_NE(driver->fetch(driver, &sizes), nullptr);
  // Deleting a driver with a connection and an open query frees every OCI object.
  driver->on_delete(driver);
  // Deleting a driver that has a live connection and a fetched row returns every count to the
  // fixture's baseline.
  EXPECT_EQ(live_counts(), baseline_);
  const std::vector<std::string> expected = {"ERROR: results are NULL, query must be executed first",
                                             "WARNING: already disconnected"};
  EXPECT_EQ(messages(), expected);
}

class DeleteFailure : public StatementTest, public ::testing::WithParamInterface<uint32_t> {};

// Whichever handle free of the delete fails, everything is freed once: the
// environment frees what it still holds, and a failed environment free is
// tried again.
TEST_P(DeleteFailure, FreesEverythingOnce) {
  // Parameter 1 to 6 chooses which of the six handle frees fails, in the order named below.
  const uint32_t call = GetParam();
  sql_driver* driver = driver_on_a_blob_row();
  ASSERT_NE(driver, nullptr);
  // Frees of the statement, session, service context, server, error handle
  // and environment, in this order.
  ASSERT_EQ(OCIStub_FailNthCall("OCIHandleFree", call), 0);
  driver->on_delete(driver);
  // Clearing the injection lets every later free in the test and its teardown succeed.
  OCIStub_FailNthCall(nullptr, 0);
  EXPECT_EQ(live_counts(), baseline_);
  std::vector<std::string> expected;
  // Only failed frees of the error handle and the environment log a warning. A failed free of the
  // first four handles logs nothing, yet the counts still reach baseline.
  if (call == 5) {
    expected = {"WARNING: Oracle error handle free failed (-1)"};
  } else if (call == 6) {
    expected = {"WARNING: Oracle environment handle free failed (-1)"};
  }
  EXPECT_EQ(messages(), expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, DeleteFailure, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

TEST_F(StatementTest, ReconnectReplacesTheSession) {
  exec("INSERT INTO t (a) VALUES ('row')");
  sql_driver* driver = connected_driver();
  ASSERT_NE(driver, nullptr);
  // This snapshot covers one connected session with no query, which is what a successful reconnect
  // must produce again.
  const LiveCounts connected = live_counts();
  ASSERT_EQ(driver->query2(driver, "select a from t", nullptr, 0), 0);
  // The new session replaces the old one; the old session's query and handles are gone.
  ASSERT_EQ(driver->connect(driver, nullptr, nullptr, kUser, kPassword, path_.c_str()), 0);
  // The counts match the snapshot: the old session's handles and its open query are freed as the
  // new ones are made.
  EXPECT_EQ(live_counts(), connected);
  // field_count returns -1 because the query opened on the old session did not survive the
  // reconnect.
  EXPECT_EQ(driver->field_count(driver), -1);
  ASSERT_EQ(driver->query2(driver, "select a from t", nullptr, 0), 0);
  int* sizes = nullptr;
  void** values = driver->fetch(driver, &sizes);
  ASSERT_NE(values, nullptr);
  EXPECT_STREQ(static_cast<char*>(values[0]), "row");
  driver->query_close(driver);
  // A failed connect leaves the connection as it was.
  EXPECT_EQ(driver->connect(driver, nullptr, nullptr, kUser, "wrong", path_.c_str()), -1);
  EXPECT_EQ(live_counts(), connected);
  ASSERT_EQ(driver->query2(driver, "select a from t", nullptr, 0), 0);
  EXPECT_NE(driver->fetch(driver, &sizes), nullptr);
  driver->on_delete(driver);
}

TEST_F(StatementTest, WrongPasswordIsRefusedAndNeverLogged) {
  sql_driver* driver = lib_->create_driver();
  ASSERT_NE(driver, nullptr);
  const LiveCounts created = live_counts();
  const std::string wrong = "Wrong-Password-77";
  EXPECT_EQ(driver->connect(driver, nullptr, nullptr, kUser, wrong.c_str(), path_.c_str()), -1);
  EXPECT_EQ(live_counts(), created);
  // Exactly one message is logged, and the refused password does not appear in it.
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0],
            "ERROR: unable to begin Oracle session (OCI status: -1; OCI error string: ORA-01017: invalid "
            "username/password; logon denied)");
  // The first record gives the function and the file for the logged failure.
  EXPECT_EQ(RecordingLogger::records[0].function, "drv_connect");
  EXPECT_EQ(RecordingLogger::records[0].file, "Quillet");
  // A connection that works logs nothing either.
  ASSERT_EQ(driver->connect(driver, nullptr, nullptr, kUser, kPassword, path_.c_str()), 0);
  // The success check runs over all messages left after both connects, including the failure
  // logged before.
  for (const std::string& message : messages()) {
    EXPECT_THAT(message, ::testing::Not(HasSubstr(wrong)));
    EXPECT_THAT(message, ::testing::Not(HasSubstr(kPassword)));
  }
  // A database that cannot be opened.
  RecordingLogger::records.clear();
  // Opening a database path that cannot be used fails at server attach, with one message and a -1
  // result.
  EXPECT_EQ(driver->connect(driver, nullptr, nullptr, kUser, kPassword, "/no/such/folder/x.db"), -1);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_THAT(messages()[0], StartsWith("ERROR: unable to attach database to Oracle server handle (OCI status: -1"));
  driver->on_delete(driver);
}

// Names which numbered call of one OCI function the stub makes fail, and the message the failure
// must start with.
struct InjectedFailure {
  const char* function;
  uint32_t call;
  std::string message;  // expected start of the first message
};

void PrintTo(const InjectedFailure& f, std::ostream* os) {
  *os << "call " << f.call << " of " << f.function << " fails";
}

// Builds names such as "OCIHandleAlloc_1", which stay unique because no list repeats a function
// and call pair.
std::string PrintInjected(const ::testing::TestParamInfo<InjectedFailure>& info) {
  return std::string(info.param.function) + "_" + std::to_string(info.param.call);
}

// The text of an injected failure of a call.
const std::string kInjected = "OCI status: -1; OCI error string: ORA-03113: end-of-file on communication channel";

// ConnectFailure uses HostTest directly, so no tables are created. Calls are counted per function
// from the start of connect.
class ConnectFailure : public HostTest, public ::testing::WithParamInterface<InjectedFailure> {};

TEST_P(ConnectFailure, LeavesNoHandle) {
  const InjectedFailure& f = GetParam();
  sql_driver* driver = lib_->create_driver();
  ASSERT_NE(driver, nullptr);
  const LiveCounts created = live_counts();
  ASSERT_EQ(OCIStub_FailNthCall(f.function, f.call), 0);
  EXPECT_EQ(driver->connect(driver, nullptr, nullptr, kUser, kPassword, path_.c_str()), -1);
  // The injection is cleared before checking, so the retried connect below runs without failures.
  OCIStub_FailNthCall(nullptr, 0);
  EXPECT_EQ(live_counts(), created);
  ASSERT_FALSE(messages().empty());
  // Only the first message is checked, since a failed step can log more messages after it.
  EXPECT_THAT(messages()[0], StartsWith(f.message));
  // The driver connects afterwards.
  EXPECT_EQ(driver->connect(driver, nullptr, nullptr, kUser, kPassword, path_.c_str()), 0);
  driver->on_delete(driver);
}

// Within connect, OCIHandleAlloc calls 1 to 3 make the server, service context and session
// handles, and call 4 makes a statement. The four OCIAttrSet calls come before and after
// OCISessionBegin, and connect then prepares and executes that statement.
INSTANTIATE_TEST_SUITE_P(
    Steps, ConnectFailure,
    ::testing::Values(
        // An allocation's error is the environment's, not an older one of the error handle.
        InjectedFailure{"OCIHandleAlloc", 1, "ERROR: unable to allocate Oracle server handle (" + kInjected},
        InjectedFailure{"OCIHandleAlloc", 2, "ERROR: unable to allocate Oracle service context handle (" + kInjected},
        InjectedFailure{"OCIHandleAlloc", 3, "ERROR: unable to allocate Oracle session handle (" + kInjected},
        InjectedFailure{"OCIServerAttach", 1,
                        "ERROR: unable to attach database to Oracle server handle (OCI status: -1; OCI error string: "
                        "ORA-03113: end-of-file on communication channel)"},
        InjectedFailure{"OCIAttrSet", 1, "ERROR: unable to set server attribute to Oracle service context ("},
        InjectedFailure{"OCIAttrSet", 2, "ERROR: unable to set username attribute to Oracle session ("},
        InjectedFailure{"OCIAttrSet", 3, "ERROR: unable to set password attribute to Oracle session ("},
        InjectedFailure{"OCISessionBegin", 1, "ERROR: unable to begin Oracle session ("},
        InjectedFailure{"OCIAttrSet", 4, "ERROR: unable to set session attribute to Oracle service context ("},
        InjectedFailure{"OCIHandleAlloc", 4, "ERROR: failed to allocate statement hadler (" + kInjected},
        InjectedFailure{"OCIStmtPrepare", 1, "ERROR: statement prepare failed ("},
        InjectedFailure{"OCIStmtExecute", 1, "ERROR: statement execute failed (1) ("}),
    PrintInjected);

// A failure while creating makes create_driver return null and logs the step's message followed by
// the failed private-data setup.
class CreateFailure : public HostTest, public ::testing::WithParamInterface<InjectedFailure> {};

TEST_P(CreateFailure, LeavesNoHandle) {
  const InjectedFailure& f = GetParam();
  ASSERT_EQ(OCIStub_FailNthCall(f.function, f.call), 0);
  EXPECT_EQ(lib_->create_driver(), nullptr);
  const std::vector<std::string> expected = {f.message, "ERROR: _init_private_data() failed"};
  EXPECT_EQ(messages(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CreateFailure,
    ::testing::Values(InjectedFailure{"OCIEnvNlsCreate", 1, "ERROR: unable to initialize Oracle Call Interface"},
                      InjectedFailure{"OCIHandleAlloc", 1, "ERROR: unable to allocate Oracle error handle"}),
    PrintInjected);

// Failures of each OCI call of a template run with a text and a BLOB bind.
class QueryFailure : public StatementTest, public ::testing::WithParamInterface<InjectedFailure> {};

TEST_P(QueryFailure, LeavesTheDriverConnectedWithNothingAllocated) {
  const InjectedFailure& f = GetParam();
  sql_driver* driver = connected_driver();
  ASSERT_NE(driver, nullptr);
  RecordingLogger::records.clear();
  const LiveCounts connected = live_counts();
  // One text bind and one BLOB bind make each listed OCI call run once, apart from OCIBindByPos,
  // which runs once per parameter.
  const sql_bind_parameter parameters[] = {{"@id@", "5", 1, 0}, {"@blob@", "bytes", 5, 1}};
  ASSERT_EQ(OCIStub_FailNthCall(f.function, f.call), 0);
  EXPECT_EQ(driver->query2(driver, "insert into pics (id, first) values (@id@, @blob@)", parameters, 2), -1);
  OCIStub_FailNthCall(nullptr, 0);
  // Counts equal the connected snapshot, so each failing step frees the statement, locator and
  // temporary LOB made before it.
  EXPECT_EQ(live_counts(), connected);
  ASSERT_FALSE(messages().empty());
  EXPECT_THAT(messages()[0], StartsWith(f.message));
  // field_count returns -1, so no query is left open after the failure.
  EXPECT_EQ(driver->field_count(driver), -1);
  // Still connected, with no query open.
  ASSERT_EQ(driver->query2(driver, "insert into pics (id, first) values (@id@, @blob@)", parameters, 2), 0);
  driver->query_close(driver);
  EXPECT_EQ(read_back("select first from pics where id = 5"), "bytes");
  driver->on_delete(driver);
}

// The calls are listed in run order: the statement handle, prepare, the text bind, then the BLOB's
// locator, temporary LOB, bind and write, then execute, commit and the column count read. A commit
// failure is reported as an execute failure.
INSTANTIATE_TEST_SUITE_P(
    Steps, QueryFailure,
    ::testing::Values(InjectedFailure{"OCIHandleAlloc", 1, "ERROR: unable to allocate statement handle (" + kInjected},
                      InjectedFailure{"OCIStmtPrepare", 1, "ERROR: statement prepare failed ("},
                      InjectedFailure{"OCIBindByPos", 1, "ERROR: oracle bind failed: OCI status: -1"},
                      InjectedFailure{"OCIDescriptorAlloc", 1, "ERROR: OCIDescriptorAlloc() failed: " + kInjected},
                      InjectedFailure{"OCILobCreateTemporary", 1, "ERROR: OCILobCreateTemporary() failed: OCI status"},
                      InjectedFailure{"OCIBindByPos", 2, "ERROR: OCIBindByPos() failed: (OCI status: -1"},
                      InjectedFailure{"OCILobWrite", 1, "ERROR: OCILobWrite() failed (OCI status: -1"},
                      InjectedFailure{"OCIStmtExecute", 1, "ERROR: statement execute failed (OCI status: -1"},
                      InjectedFailure{"OCITransCommit", 1, "ERROR: statement execute failed (OCI status: -1"},
                      InjectedFailure{"OCIAttrGet", 1, "ERROR: unable to get column count (OCI status: -1"}),
    PrintInjected);

}  // namespace
}  // namespace quillet_test
