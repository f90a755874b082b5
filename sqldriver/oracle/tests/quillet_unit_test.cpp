// Internal helpers of the Oracle driver.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "sqldriver/common/sql_drv_common.h"
#include "sqldriver/oracle/QuilletPriv.h"

namespace {

std::vector<std::string> logged;
int record(const char*, int, const char*, const char* message) {
  logged.push_back(message);
  return 0;
}

class DriverHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    logged.clear();
    sql_driver_config config = {record};
    ASSERT_NE(sql_driver_lib_init(&config), nullptr);
  }
  void TearDown() override { sqldrv::sql_driver_lib_deinit(); }
};

TEST_F(DriverHelpers, StatementKindFromTheFirstKeyword) {
  const struct {
    const char* statement;
    ub4 iters;
  } cases[] = {
      {"select 1 from dual", 0},
      {"SELECT 1 FROM DUAL", 0},
      {"Select 1 from dual", 0},
      {"sElEcT*from t", 0},
      {"  \t\r\n select 1 from dual", 0},
      {"((select a from t) union (select b from u))", 0},
      {" ( ( SELECT 1 FROM dual ) )", 0},
      {"with q as (select 1 from dual) select * from q", 0},
      {"WITH q AS (SELECT 1 FROM dual) SELECT * FROM q", 0},
      {"select", 0},
      {"select\n1", 0},
      {"insert into t values ('select')", 1},
      {"insert into selections values (1)", 1},
      {"update t set a = 'SELECT'", 1},
      {"delete from t where name like '%select%'", 1},
      {"selections", 1},
      {"select_all()", 1},
      {"withdraw", 1},
      {"begin select_proc; end;", 1},
      {"", 1},
      {"(", 1},
      {"-- select\ninsert into t values (1)", 1},
      {"/* note */ SELECT 1 FROM dual", 0},
      {"-- note\nSELECT 1 FROM dual", 0},
      {"-- one\n  -- two\r\n/* three\n*/(/**/select 1 from dual)", 0},
      {"/*select*/ insert into t values (1)", 1},
      {"/* select", 1},
      {"-- select", 1},
      {"/* a */ with q as (select 1 from dual) select * from q", 0},
      {"- - select", 1},
  };
  for (const auto& c : cases) {
    ub4 iters = 99;
    EXPECT_EQ(sqldrv::check_query_statement(c.statement, &iters), 0) << c.statement;
    EXPECT_EQ(iters, c.iters) << '"' << c.statement << '"';
  }
  ub4 iters = 99;
  EXPECT_EQ(sqldrv::check_query_statement(nullptr, &iters), -1);
  EXPECT_EQ(sqldrv::check_query_statement("select 1", nullptr), -1);
  EXPECT_EQ(iters, 99u);
  const std::vector<std::string> expected = {"ERROR: argument query is NULL", "ERROR: argument iters is NULL"};
  EXPECT_EQ(logged, expected);
}

TEST_F(DriverHelpers, ColumnBufferSizes) {
  const struct {
    int type, size, precision, scale, expected;
  } cases[] = {
      {SQLT_NUM, 22, 10, 2, 13},       // NUMBER(10,2)
      {SQLT_NUM, 22, 0, -127, 47},     // NUMBER without precision
      {SQLT_NUM, 22, 2, 5, 8},         // scale above precision
      {SQLT_NUM, 22, 126, -127, 129},  // FLOAT
      {SQLT_INT, 4, 0, 0, 11},        {SQLT_FLT, 8, 0, 0, 19},  {SQLT_BFLOAT, 4, 0, 0, 11},
      {SQLT_BDOUBLE, 8, 0, 0, 19},    {SQLT_CHR, 30, 0, 0, 31},  // VARCHAR2(30)
      {SQLT_STR, 10, 0, 0, 11},       {SQLT_VCS, 10, 0, 0, 11}, {SQLT_AFC, 5, 0, 0, 6},
      {SQLT_CLOB, 4000, 0, 0, 4001},  {SQLT_DAT, 7, 0, 0, 64},  {SQLT_BIN, 16, 0, 0, 16},
      {SQLT_BLOB, 4000, 0, 0, 4000},  {0, 10, 0, 0, 0},         {SQLT_LNG, 0, 0, 0, 0},
      {SQLT_IBFLOAT, 4, 0, 0, 0},     {180, 11, 0, 6, 0},       {114, 10, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sqldrv::_column_buffer_size(c.type, c.size, c.precision, c.scale), c.expected)
        << "type " << c.type << " size " << c.size << " precision " << c.precision << " scale " << c.scale;
  }
}

TEST_F(DriverHelpers, OciStatusText) {
  OCIEnv* environment = nullptr;
  OCIError* error = nullptr;
  ASSERT_EQ(OCIEnvNlsCreate(&environment, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0),
            OCI_SUCCESS);
  ASSERT_EQ(OCIHandleAlloc(environment, reinterpret_cast<void**>(&error), OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
  // The text of an error or a warning loses its last character, whatever the
  // error handle held: OCI ends its own text with a line break.
  const struct {
    sword status;
    OCIError* error;
    const char* expected;
  } cases[] = {
      {OCI_NO_DATA, nullptr, "OCI status: 100"},
      {OCI_INVALID_HANDLE, nullptr, "OCI status: -2"},
      {OCI_SUCCESS, error, "OCI status: 0"},
      {OCI_ERROR, nullptr, "OCI status: -1; OCI error string:"},
      {OCI_ERROR, error, "OCI status: -1; OCI error string:"},
      {OCI_SUCCESS_WITH_INFO, error, "OCI status: 1; OCI error string:"},
  };
  for (const auto& c : cases) {
    char text[sqldrv::kOciErrorTextSize];
    EXPECT_STREQ(sqldrv::_oci_error_text(c.status, c.error, text), c.expected) << "status " << c.status;
  }
  // A failed allocation records its error in the environment, not in the error handle.
  void* handle = nullptr;
  ASSERT_EQ(OCIHandleAlloc(environment, &handle, OCI_HTYPE_ENV, 0, nullptr), OCI_ERROR);
  char text[sqldrv::kOciErrorTextSize];
  EXPECT_STREQ(sqldrv::_oci_env_error_text(OCI_ERROR, environment, text),
               "OCI status: -1; OCI error string: ORA-21560: argument 3 is null, invalid, or out of range");
  EXPECT_STREQ(sqldrv::_oci_error_text(OCI_ERROR, error, text), "OCI status: -1; OCI error string:");
  OCIHandleFree(error, OCI_HTYPE_ERROR);
  OCIHandleFree(environment, OCI_HTYPE_ENV);
}

TEST_F(DriverHelpers, StateTestsRefuseNullState) {
  EXPECT_EQ(sqldrv::_is_query_opened(nullptr), 0);
  EXPECT_EQ(sqldrv::_alloc_query_structs(nullptr, 1), -1);
  EXPECT_EQ(sqldrv::_setup_query_columns(nullptr), -1);
  EXPECT_EQ(sqldrv::_define_column(0, nullptr), -1);
  EXPECT_EQ(sqldrv::_check_prepare_refetch(nullptr), -1);
  const std::vector<std::string> expected = {"ERROR: argument drv is NULL", "ERROR: argument drv is NULL",
                                             "ERROR: argument drv is NULL", "ERROR: argument driver is NULL",
                                             "ERROR: argument drv is NULL"};
  EXPECT_EQ(logged, expected);
}

TEST_F(DriverHelpers, EmptyResultStructures) {
  sqldrv::oracle_priv state = {};
  ASSERT_EQ(sqldrv::_alloc_query_structs(&state, 0), 0);
  EXPECT_EQ(state.column_count, 0);
  ASSERT_EQ(sqldrv::_alloc_query_structs(&state, 3), 0);
  EXPECT_EQ(state.column_count, 3);
  EXPECT_EQ(state.values[2], nullptr);
  EXPECT_EQ(state.buffer_sizes[2], 0);
  sqldrv::_free_query_structs(&state);
  EXPECT_EQ(state.column_count, 0);
  EXPECT_EQ(state.columns, nullptr);
  EXPECT_TRUE(logged.empty());
}

TEST_F(DriverHelpers, ValueTooLongForAnyBufferIsReportedWithItsColumn) {
  sqldrv::oracle_priv state = {};
  ASSERT_EQ(sqldrv::_alloc_query_structs(&state, 2), 0);
  // The first value fitted its buffer.
  state.columns[0].type = SQLT_CHR;
  state.buffer_sizes[0] = 4;
  state.columns[1].type = SQLT_CHR;
  state.buffers[1] = static_cast<char*>(malloc(1));
  // A cut value of unknown length in a buffer that cannot double.
  state.buffer_sizes[1] = INT32_MAX / 2;
  state.indicators[1] = -2;
  EXPECT_EQ(sqldrv::_check_prepare_refetch(&state), 0);
  EXPECT_EQ(logged, std::vector<std::string>{"ERROR: value in 2 column is longer than a buffer can hold"});
  sqldrv::_free_query_structs(&state);
}

}  // namespace
