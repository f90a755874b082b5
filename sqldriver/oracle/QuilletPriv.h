// State of the Oracle driver behind sql_driver::priv, shared by the
// connection/statement code and the result code.
#ifndef VLM_QUILLET_PRIV_H
#define VLM_QUILLET_PRIV_H

#include <stddef.h>
#include <stdint.h>

#include "external/oci/oci.h"
#include "sqldriver/common/sql_driver.h"

#define SQL_LOG_SOURCE "Quillet"

namespace sqldrv {

// Description of one select-list column, with the widths OCI writes for each attribute.
struct oracle_column {
  char* name;  // owned, zero-terminated
  ub4 name_length;
  ub2 type;  // Oracle data type code
  ub2 size;
  sb2 precision;
  sb1 scale;
  ub1 nullable;            // 0: declared NOT NULL
  OCILobLocator* locator;  // owned; BLOB columns only
};

// Seventeen pointer-sized fields; the column count is an int32_t in its own slot.
struct oracle_priv {
  OCIEnv* environment;
  OCIError* error;
  OCIServer* server;
  OCISession* session;  // non-null: connected
  OCISvcCtx* service_context;
  OCIStmt* statement;  // non-null: a query is open
  int32_t column_count;
  // Result structures, one element per column.
  oracle_column* columns;
  char** buffers;
  int32_t* buffer_sizes;
  sb2* indicators;
  ub2* returned_lengths;
  ub2* return_codes;
  OCIDefine** defines;
  sql_field* fields;
  int* sizes;
  void** values;
};

// Room for the text of an OCI failure.
constexpr size_t kOciErrorTextSize = 512;

const char* _oci_error_text(sword status, OCIError* error, char* text);
// The same for a call without an error handle (handle and descriptor
// allocation), whose error the environment records.
const char* _oci_env_error_text(sword status, OCIEnv* environment, char* text);
oracle_priv* _get_drv(sql_driver* driver);
int _is_query_opened(oracle_priv* state);
int check_query_statement(const char* query, ub4* iters);
void _query_close(oracle_priv* state);

// Checks shared by the operations; each reports as the calling operation.
// True when `argument` is given, else reports "argument <name> is NULL".
bool _argument_given(const void* argument, const char* name, const char* function, int line);
enum class StateNeed { kState, kEnvironment, kOpenQuery };
// The driver's state when it has what the operation needs, else null after
// reporting why.
oracle_priv* _operation_state(sql_driver* driver, StateNeed need, const char* function, int line);

#define SQL_ARGUMENT_GIVEN(argument) ::sqldrv::_argument_given((argument), #argument, __func__, __LINE__)
#define SQL_OPERATION_STATE(driver, need) ::sqldrv::_operation_state((driver), (need), __func__, __LINE__)

int _alloc_query_structs(oracle_priv* state, int count);
void _free_query_structs(oracle_priv* state);
int _setup_query_columns(oracle_priv* state);
int _column_buffer_size(int type, int size, int precision, int scale);
// `failure`, when given, receives the text of a failed OCI call
// (kOciErrorTextSize bytes).
int _define_column(int index, oracle_priv* state, char* failure = nullptr);
int _check_prepare_refetch(oracle_priv* state);

int field_count(sql_driver* driver);
sql_field* fields(sql_driver* driver, int* count);
void** fetch(sql_driver* driver, int** sizes);

}  // namespace sqldrv

#endif  // VLM_QUILLET_PRIV_H
