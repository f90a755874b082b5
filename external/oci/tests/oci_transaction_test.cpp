// A transaction that the host opens with its own statement and that SQLite
// then rolls back by itself: which statements end it.
#include "external/oci/tests/oci_fixture.h"

#include <string>

namespace ocitest {
namespace {

enum class Outcome {
  kRefused,     // ORA-25402, the transaction stays lost
  kRolledBack,  // success, the transaction is over
  kCommitFails  // ORA-02091, the transaction is over
};

struct LostCase {
  const char* sql;
  Outcome outcome;
};

void PrintTo(const LostCase& c, std::ostream* os) {
  *os << '"' << c.sql << '"';
}

class LostTransaction : public OciTest, public ::testing::WithParamInterface<LostCase> {
 protected:
  void SetUp() override {
    OciTest::SetUp();
    ASSERT_EQ(db->run("create table t (id NUMBER(6) PRIMARY KEY)"), OCI_SUCCESS);
    ASSERT_EQ(db->run("insert into t values (1)"), OCI_SUCCESS);
  }

  std::string ids() {
    std::string out;
    for (const auto& row : db->rows("select id from t order by id")) out += (out.empty() ? "" : ",") + row[0];
    return out;
  }
};

TEST_P(LostTransaction, OnlyItsEndIsTaken) {
  ASSERT_EQ(db->run("begin"), OCI_SUCCESS);
  ASSERT_EQ(db->run("insert into t values (2)"), OCI_SUCCESS);
  // The conflict clause makes SQLite roll back the whole transaction.
  sb4 code = 0;
  ASSERT_EQ(db->run("insert or rollback into t values (1)"), OCI_ERROR);
  db->error(&code);
  ASSERT_EQ(code, 1);

  const sword status = db->run(GetParam().sql);
  const std::string error = db->error(&code);
  switch (GetParam().outcome) {
    case Outcome::kRefused:
      EXPECT_EQ(status, OCI_ERROR);
      EXPECT_EQ(error, "ORA-25402: transaction must roll back\n");
      EXPECT_EQ(db->run("insert into t values (3)"), OCI_ERROR);
      EXPECT_EQ(db->error(), "ORA-25402: transaction must roll back\n");
      ASSERT_EQ(db->run("rollback"), OCI_SUCCESS);
      break;
    case Outcome::kRolledBack:
      EXPECT_EQ(status, OCI_SUCCESS);
      break;
    case Outcome::kCommitFails:
      EXPECT_EQ(status, OCI_ERROR);
      EXPECT_EQ(error, "ORA-02091: transaction rolled back\n");
      break;
  }
  // Over: a statement commits by itself again, and nothing of the lost
  // transaction is stored.
  EXPECT_EQ(db->run("insert into t values (3)"), OCI_SUCCESS) << db->error();
  EXPECT_EQ(ids(), "1,3");
}

const LostCase kLostCases[] = {
    {"rollback", Outcome::kRolledBack},
    {"ROLLBACK TRANSACTION", Outcome::kRolledBack},
    {"rollback transaction t1;", Outcome::kRolledBack},
    {"-- give up\n rollback /* all of it */ ;", Outcome::kRolledBack},
    {"commit", Outcome::kCommitFails},
    {"End Transaction", Outcome::kCommitFails},
    {"commit;;", Outcome::kCommitFails},
    {"rollback to s", Outcome::kRefused},
    {"ROLLBACK TRANSACTION TO SAVEPOINT s", Outcome::kRefused},
    {"rollbacks", Outcome::kRefused},
    {"commit work", Outcome::kRefused},
    {"release s", Outcome::kRefused},
    {"begin", Outcome::kRefused},
    {"select id from t", Outcome::kRefused},
    {"insert into t values (4)", Outcome::kRefused},
};

INSTANTIATE_TEST_SUITE_P(Statements, LostTransaction, ::testing::ValuesIn(kLostCases));

}  // namespace
}  // namespace ocitest
