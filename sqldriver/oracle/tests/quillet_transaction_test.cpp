// Transactions that the host opens itself with "begin": a statement that
// fails inside one is undone alone, the statements before it stay pending
// and the host's commit or rollback ends them all.
#include <string>
#include <vector>

#include "sqldriver/oracle/tests/quillet_test_host.h"

namespace quillet_test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr const char* kFailed = "ERROR: statement execute failed (OCI status: -1; OCI error string: ";

class TransactionTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    exec("CREATE TABLE t (id NUMBER(6) PRIMARY KEY, name VARCHAR2(20) NOT NULL)");
    exec("INSERT INTO t VALUES (1, 'taken')");
    driver_ = connected_driver();
    ASSERT_NE(driver_, nullptr);
    RecordingLogger::records.clear();
  }

  void TearDown() override {
    if (driver_ != nullptr) driver_->on_delete(driver_);
    HostTest::TearDown();
  }

  // Runs one statement; its result.
  int run(const std::string& sql) {
    const int result = driver_->query2(driver_, sql.c_str(), nullptr, 0);
    driver_->query_close(driver_);
    return result;
  }

  // The ids in the table, as another session sees them.
  std::string stored() { return read_back("SELECT group_concat(id, ',') FROM (SELECT id FROM t ORDER BY id)"); }

  sql_driver* driver_ = nullptr;
};

struct FailingStatement {
  const char* name;
  const char* sql;
  const char* oracleError;  // the OCI error text in the host's log
};

void PrintTo(const FailingStatement& statement, std::ostream* os) {
  *os << statement.name;
}

class FailedStatementInTransaction : public TransactionTest,
                                     public ::testing::WithParamInterface<std::tuple<FailingStatement, const char*>> {};

TEST_P(FailedStatementInTransaction, IsUndoneAloneAndTheTransactionGoesOn) {
  const FailingStatement& failing = std::get<0>(GetParam());
  const std::string end = std::get<1>(GetParam());
  ASSERT_EQ(run("begin"), 0);
  ASSERT_EQ(run("insert into t values (2, 'A')"), 0);
  EXPECT_EQ(run(failing.sql), -1);
  EXPECT_EQ(run("insert into t values (3, 'B')"), 0);
  // Nothing is stored before the host ends its transaction.
  EXPECT_EQ(stored(), "1");
  EXPECT_EQ(run(end), 0);
  EXPECT_EQ(stored(), end == "commit" ? "1,2,3" : "1");
  EXPECT_THAT(messages(), ElementsAre(StartsWith(std::string(kFailed) + failing.oracleError)));
  // The host's transaction is over: a statement commits by itself again.
  EXPECT_EQ(run("insert into t values (4, 'C')"), 0);
  EXPECT_EQ(stored(), end == "commit" ? "1,2,3,4" : "1,4");
}

const FailingStatement kFailingStatements[] = {
    {"TakenKey", "insert into t values (1, 'again')", "ORA-00001: unique constraint violated"},
    {"NullName", "update t set name = null where id = 2", "ORA-01400: cannot insert NULL"},
    // The first row goes in before the second fails: the statement is undone whole.
    {"SecondRowTakenKey", "insert or fail into t values (20, 'first'), (1, 'second')",
     "ORA-00001: unique constraint violated"},
    {"BeginInsideTheTransaction", "begin", "ORA-00900: invalid SQL statement"},
};

INSTANTIATE_TEST_SUITE_P(Statements, FailedStatementInTransaction,
                         ::testing::Combine(::testing::ValuesIn(kFailingStatements),
                                            ::testing::Values("commit", "rollback")),
                         [](const ::testing::TestParamInfo<std::tuple<FailingStatement, const char*>>& info) {
                           return std::string(std::get<0>(info.param).name) + "Then" +
                                  (std::string(std::get<1>(info.param)) == "commit" ? "Commit" : "Rollback");
                         });

TEST_F(TransactionTest, HostSavepointsKeepTheirMeaning) {
  ASSERT_EQ(run("begin"), 0);
  ASSERT_EQ(run("insert into t values (2, 'A')"), 0);
  ASSERT_EQ(run("savepoint s"), 0);
  ASSERT_EQ(run("insert into t values (3, 'B')"), 0);
  EXPECT_EQ(run("insert into t values (1, 'again')"), -1);
  ASSERT_EQ(run("rollback to s"), 0);
  ASSERT_EQ(run("insert into t values (4, 'C')"), 0);
  ASSERT_EQ(run("release s"), 0);
  EXPECT_EQ(stored(), "1");
  ASSERT_EQ(run("commit"), 0);
  EXPECT_EQ(stored(), "1,2,4");
}

// A statement after which SQLite itself rolls back the whole transaction
// (here a conflict clause that asks for it; want of memory can do the same):
// later statements are refused until the host ends the transaction, so none
// of them is stored by itself and a commit never reports what is not stored.
TEST_F(TransactionTest, TransactionLostToTheDatabaseRefusesStatementsUntilItEnds) {
  ASSERT_EQ(run("begin"), 0);
  ASSERT_EQ(run("insert into t values (2, 'A')"), 0);
  EXPECT_EQ(run("insert or rollback into t values (1, 'again')"), -1);
  EXPECT_EQ(run("insert into t values (3, 'B')"), -1);
  EXPECT_EQ(run("select id from t"), -1);
  EXPECT_EQ(run("begin"), -1);
  EXPECT_EQ(stored(), "1");
  EXPECT_EQ(run("commit"), -1);
  EXPECT_EQ(stored(), "1");
  EXPECT_THAT(messages(), ElementsAre(StartsWith(std::string(kFailed) + "ORA-00001: unique constraint violated"),
                                      std::string(kFailed) + "ORA-25402: transaction must roll back)",
                                      std::string(kFailed) + "ORA-25402: transaction must roll back)",
                                      std::string(kFailed) + "ORA-25402: transaction must roll back)",
                                      std::string(kFailed) + "ORA-02091: transaction rolled back)"));
  // The commit ended it: statements commit by themselves again.
  EXPECT_EQ(run("insert into t values (3, 'B')"), 0);
  EXPECT_EQ(stored(), "1,3");
}

TEST_F(TransactionTest, RollbackEndsALostTransaction) {
  ASSERT_EQ(run("begin"), 0);
  ASSERT_EQ(run("insert into t values (2, 'A')"), 0);
  EXPECT_EQ(run("insert or rollback into t values (1, 'again')"), -1);
  EXPECT_EQ(run("insert into t values (3, 'B')"), -1);
  EXPECT_EQ(run(" ROLLBACK TRANSACTION ; "), 0);
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(run("insert into t values (4, 'C')"), 0);
  ASSERT_EQ(run("begin"), 0);
  ASSERT_EQ(run("insert into t values (5, 'D')"), 0);
  ASSERT_EQ(run("end"), 0);
  EXPECT_EQ(stored(), "1,4,5");
  EXPECT_EQ(messages().size(), 2u);
}

}  // namespace
}  // namespace quillet_test
