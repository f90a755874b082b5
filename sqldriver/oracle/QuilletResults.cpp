// Oracle driver: describing the select list, column output buffers, field
// descriptors and fetching rows.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "sqldriver/common/sql_drv_common.h"
#include "sqldriver/oracle/QuilletPriv.h"

namespace sqldrv {

namespace {

// Column return code of a value that was cut to fit its buffer.
constexpr ub2 kReturnCodeTruncated = 1406;
// Indicator of a value that was cut and whose length does not fit the indicator.
constexpr sb2 kIndicatorLengthTooLarge = -2;
// The returned length is 16 bits wide; a longer value gives its largest value.
constexpr ub2 kReturnedLengthLimit = 0xFFFF;
// Smallest buffer for a value whose length did not fit the indicator.
constexpr int32_t kLongValueBuffer = 0x8000 + 1;

// BLOB and CLOB values are read whole through a locator.
bool is_lob(const oracle_column& column) {
  return column.type == SQLT_BLOB || column.type == SQLT_CLOB;
}

bool oci_succeeded(sword status) {
  return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO;
}

// calloc zeroes the array, so pointer elements start null and the free paths can skip them. count
// must be positive.
template <typename T>
bool alloc_array(T** array, int count) {
  *array = static_cast<T*>(calloc(static_cast<size_t>(count), sizeof(T)));
  return *array != nullptr;
}

// Only LOB values are heap copies made by fetch_lob. Text values point into buffers and must not
// be freed, so for them only the slot is cleared.
void release_lob_copy(oracle_priv* state, int index) {
  if (is_lob(state->columns[index])) {
    free(state->values[index]);
  }
  state->values[index] = nullptr;
}

// Frees the names that fields() duplicated and nulls them, so fields() can rebuild the list and
// _free_query_structs does not free a name twice.
void release_field_names(oracle_priv* state) {
  for (int i = 0; i < state->column_count; ++i) {
    free(state->fields[i].name);
    state->fields[i].name = nullptr;
  }
}

// Defines a BLOB or CLOB column into a locator of its own; `failure`
// receives the text of a failed call.
int _define_blob_column(oracle_priv* state, int index, char* failure) {
  oracle_column& column = state->columns[index];
  // Stores the new descriptor in column.locator; _define_column has already freed any earlier one.
  sword status =
      OCIDescriptorAlloc(state->environment, reinterpret_cast<void**>(&column.locator), OCI_DTYPE_LOB, 0, nullptr);
  if (status != OCI_SUCCESS) {
    // Nulled so _free_query_structs skips it.
    column.locator = nullptr;
    _oci_env_error_text(status, state->environment, failure);
    return -1;
  }
  // The indicator shows a null LOB, which has no locator contents to read.
  status = OCIDefineByPos(state->statement, &state->defines[index], state->error, static_cast<ub4>(index) + 1,
                          &column.locator, 0, column.type, &state->indicators[index], nullptr, nullptr, OCI_DEFAULT);
  if (!oci_succeeded(status)) {
    SQL_LOG("ERROR: OCIDefineByPos() failed: %s", _oci_error_text(status, state->error, failure));
    return -1;
  }
  return 0;
}

// Reads the whole LOB of the current row into a copy owned by the column; a
// CLOB copy is also terminated.
int fetch_lob(oracle_priv* state, int index) {
  char text[kOciErrorTextSize];
  OCILobLocator* locator = state->columns[index].locator;
  // Opened read-only, and closed at the end whatever happens in between.
  sword status = OCILobOpen(state->service_context, state->error, locator, OCI_LOB_READONLY);
  if (!oci_succeeded(status)) {
    SQL_LOG("ERROR: lob open failed (%s)", _oci_error_text(status, state->error, text));
    return -1;
  }
  int result = -1;
  ub4 length = 0;
  status = OCILobGetLength(state->service_context, state->error, locator, &length);
  if (!oci_succeeded(status)) {
    SQL_LOG("ERROR: lob get length failed (%s)", _oci_error_text(status, state->error, text));
  } else if (length >= static_cast<ub4>(INT_MAX)) {
    SQL_LOG("ERROR: lob of %u bytes in %i column is too large to deliver", length, index + 1);
  } else {
    // One extra byte for the terminator, so an empty LOB gives "" with size 0.
    char* copy = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr) {
      SQL_LOG("ERROR: low mem: unable to copy lob of %u bytes in %i column", length, index + 1);
    } else {
      ub4 amount = length;
      // A zero length skips the read. Reading starts at offset 1, and amount returns the count
      // actually read.
      status = length > 0 ? OCILobRead(state->service_context, state->error, locator, &amount, 1, copy, length, nullptr,
                                       nullptr, 0, SQLCS_IMPLICIT)
                          : OCI_SUCCESS;
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: lob read failed (%s)", _oci_error_text(status, state->error, text));
        free(copy);
      } else if (amount != length) {
        SQL_LOG("ERROR: lob read gave %u of %u bytes in %i column", amount, length, index + 1);
        free(copy);
      } else {
        copy[length] = '\0';
        state->values[index] = copy;
        state->sizes[index] = static_cast<int>(length);
        result = 0;
      }
    }
  }
  status = OCILobClose(state->service_context, state->error, locator);
  if (!oci_succeeded(status)) {
    SQL_LOG("ERROR: lob close failed (%s)", _oci_error_text(status, state->error, text));
  }
  return result;
}

}  // namespace

// Frees any previous result, then makes zeroed arrays for `count` columns. Returns 0 or -1.
int _alloc_query_structs(oracle_priv* state, int count) {
  if (state == nullptr) {
    SQL_LOG("ERROR: argument drv is NULL");
    return -1;
  }
  _free_query_structs(state);
  // A statement without a select list has run by now and needs nothing: it
  // must not fail for want of memory after its effect.
  if (count <= 0) {
    return 0;
  }
  if (!alloc_array(&state->columns, count) || !alloc_array(&state->buffers, count) ||
      !alloc_array(&state->buffer_sizes, count) || !alloc_array(&state->indicators, count) ||
      !alloc_array(&state->returned_lengths, count) || !alloc_array(&state->return_codes, count) ||
      !alloc_array(&state->defines, count) || !alloc_array(&state->fields, count) ||
      !alloc_array(&state->sizes, count) || !alloc_array(&state->values, count)) {
    SQL_LOG("ERROR: low memory");
    _free_query_structs(state);
    return -1;
  }
  // Set only after every array exists: _free_query_structs walks column_count elements, so after a
  // partial failure it stays 0 and only the array frees run.
  state->column_count = count;
  return 0;
}

// Frees each column's own memory first, then the arrays, and resets to the empty state, so a
// second call does nothing. The statement handle is not touched.
void _free_query_structs(oracle_priv* state) {
  if (state == nullptr) {
    return;
  }
  for (int i = 0; i < state->column_count; ++i) {
    release_lob_copy(state, i);
    free(state->buffers[i]);
    free(state->columns[i].name);
    if (state->columns[i].locator != nullptr) {
      OCIDescriptorFree(state->columns[i].locator, OCI_DTYPE_LOB);
    }
    free(state->fields[i].name);
  }
  free(state->columns);
  free(state->buffers);
  free(state->buffer_sizes);
  free(state->indicators);
  free(state->returned_lengths);
  free(state->return_codes);
  free(state->defines);
  free(state->fields);
  free(state->sizes);
  free(state->values);
  state->columns = nullptr;
  state->buffers = nullptr;
  state->buffer_sizes = nullptr;
  state->indicators = nullptr;
  state->returned_lengths = nullptr;
  state->return_codes = nullptr;
  state->defines = nullptr;
  state->fields = nullptr;
  state->sizes = nullptr;
  state->values = nullptr;
  state->column_count = 0;
}

// Returns the bytes needed for a column's text output, or 0 for a type that is not supported.
// Example: VARCHAR2(20) gives 21, DATE gives 64 and RAW(16) gives 16.
int _column_buffer_size(int type, int size, int precision, int scale) {
  switch (type) {
    case SQLT_CHR:
    case SQLT_STR:
    case SQLT_VCS:
    case SQLT_AFC:
    case SQLT_CLOB:
      return size + 1;
    case SQLT_NUM:
    case SQLT_INT:
    case SQLT_FLT:
    case SQLT_BFLOAT:
    case SQLT_BDOUBLE:
      // Example: NUMBER(10,2) gives 13 and NUMBER(2,5) gives 8. A NUMBER with precision 0 and size
      // 22 gives 47.
      if (scale > precision) {
        return scale + 3;
      }
      if (precision > 0) {
        return precision + 3;
      }
      return 2 * size + 3;
    case SQLT_DAT:
      return 64;
    case SQLT_BIN:
    case SQLT_BLOB:
      return size;
    default:
      return 0;
  }
}

// Describes every column and allocates its buffer, then defines all columns in a second pass. On
// failure the partly built structures stay for the caller's _query_close, which query2 calls.
int _setup_query_columns(oracle_priv* state) {
  if (state == nullptr) {
    SQL_LOG("ERROR: argument drv is NULL");
    return -1;
  }
  char text[kOciErrorTextSize];
  for (int i = 0; i < state->column_count; ++i) {
    oracle_column& column = state->columns[i];
    OCIParam* parameter = nullptr;
    // OCI column positions start at 1.
    sword status = OCIParamGet(state->statement, OCI_HTYPE_STMT, state->error, reinterpret_cast<void**>(&parameter),
                               static_cast<ub4>(i) + 1);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: unable to get parameter(column) handle (%s)", _oci_error_text(status, state->error, text));
      return -1;
    }
    int result = -1;
    OraText* name = nullptr;
    do {
      status = OCIAttrGet(parameter, OCI_DTYPE_PARAM, &column.type, nullptr, OCI_ATTR_DATA_TYPE, state->error);
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: unable to get column data type (%s)", _oci_error_text(status, state->error, text));
        break;
      }
      // name points into memory of the parameter descriptor, so it is copied before the descriptor
      // is freed below.
      status = OCIAttrGet(parameter, OCI_DTYPE_PARAM, &name, &column.name_length, OCI_ATTR_NAME, state->error);
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: unable to get column name (%s)", _oci_error_text(status, state->error, text));
        break;
      }
      column.name = static_cast<char*>(malloc(static_cast<size_t>(column.name_length) + 1));
      if (column.name == nullptr) {
        SQL_LOG("ERROR: low mem");
        break;
      }
      if (column.name_length > 0) {
        memcpy(column.name, name, column.name_length);
      }
      column.name[column.name_length] = '\0';
      // 0 here means the column is declared NOT NULL.
      status = OCIAttrGet(parameter, OCI_DTYPE_PARAM, &column.nullable, nullptr, OCI_ATTR_IS_NULL, state->error);
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: unable to get column 'NOT NULL' atribute (%s)", _oci_error_text(status, state->error, text));
        break;
      }
      status = OCIAttrGet(parameter, OCI_DTYPE_PARAM, &column.size, nullptr, OCI_ATTR_DATA_SIZE, state->error);
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: unable to get column size attribute (%s)", _oci_error_text(status, state->error, text));
        break;
      }
      status = OCIAttrGet(parameter, OCI_DTYPE_PARAM, &column.precision, nullptr, OCI_ATTR_PRECISION, state->error);
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: unable to get column precision attribute (%s)", _oci_error_text(status, state->error, text));
        break;
      }
      status = OCIAttrGet(parameter, OCI_DTYPE_PARAM, &column.scale, nullptr, OCI_ATTR_SCALE, state->error);
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: unable to get column scale attribute (%s)", _oci_error_text(status, state->error, text));
        break;
      }
      result = 0;
    } while (false);
    OCIDescriptorFree(parameter, OCI_DTYPE_PARAM);
    if (result != 0) {
      return -1;
    }

    const int size = _column_buffer_size(column.type, column.size, column.precision, column.scale);
    // 0 marks a type that _column_buffer_size does not handle, which fails the whole query.
    if (size <= 0) {
      SQL_LOG("ERROR: unsupported column (%s) data type (%i[size:%i; prec:%i; scale:%i])", column.name, column.type,
              column.size, column.precision, column.scale);
      return -1;
    }
    state->buffers[i] = static_cast<char*>(malloc(static_cast<size_t>(size)));
    if (state->buffers[i] == nullptr) {
      SQL_LOG("ERROR: low mem");
      return -1;
    }
    state->buffer_sizes[i] = size;
  }
  // Defines run only after every column's buffer exists.
  for (int i = 0; i < state->column_count; ++i) {
    if (_define_column(i, state, text) != 0) {
      SQL_LOG("ERROR: query output buffer define failed (%s)", text);
      return -1;
    }
  }
  return 0;
}

// Binds a column to its output, both on the first define and on the redefine after a buffer grew.
// Any earlier locator is freed first. A text column is defined as SQLT_STR, so OCI converts and
// terminates the value and fills the indicator, returned length and return code that fetch reads.
// Returns 0 or -1.
int _define_column(int index, oracle_priv* state, char* failure) {
  if (state == nullptr) {
    SQL_LOG("ERROR: argument driver is NULL");
    return -1;
  }
  char scratch[kOciErrorTextSize];
  if (failure == nullptr) {
    failure = scratch;
  }
  oracle_column& column = state->columns[index];
  if (column.locator != nullptr) {
    OCIDescriptorFree(column.locator, OCI_DTYPE_LOB);
    column.locator = nullptr;
  }
  if (is_lob(column)) {
    if (_define_blob_column(state, index, failure) != 0) {
      SQL_LOG("ERROR: _define_blob_column() failed");
      return -1;
    }
    return 0;
  }
  sword status = OCIDefineByPos(state->statement, &state->defines[index], state->error, static_cast<ub4>(index) + 1,
                                state->buffers[index], state->buffer_sizes[index], SQLT_STR, &state->indicators[index],
                                &state->returned_lengths[index], &state->return_codes[index], OCI_DEFAULT);
  if (!oci_succeeded(status)) {
    SQL_LOG("ERROR: OCIDefineByPos() failed: %s", _oci_error_text(status, state->error, failure));
    return -1;
  }
  return 0;
}

// Returns -1 without an open query and 0 for a statement with no select list.
int field_count(sql_driver* driver) {
  const oracle_priv* state = SQL_OPERATION_STATE(driver, StateNeed::kOpenQuery);
  return state != nullptr ? state->column_count : -1;
}

// Rebuilds the list on every call into an array owned by the state, valid until the next call or
// query close. *count is set to column_count even when an unsupported column makes the result
// null.
sql_field* fields(sql_driver* driver, int* count) {
  if (!SQL_ARGUMENT_GIVEN(driver) || !SQL_ARGUMENT_GIVEN(count)) {
    return nullptr;
  }
  *count = 0;
  oracle_priv* state = SQL_OPERATION_STATE(driver, StateNeed::kOpenQuery);
  if (state == nullptr) {
    return nullptr;
  }
  *count = state->column_count;
  if (state->column_count == 0) {
    SQL_LOG("WARNING: select list has no columns");
    return nullptr;
  }
  release_field_names(state);
  // Zeroed before filling, so no member keeps a value from an earlier call.
  memset(state->fields, 0, sizeof(sql_field) * static_cast<size_t>(state->column_count));
  for (int i = 0; i < state->column_count; ++i) {
    const oracle_column& column = state->columns[i];
    sql_field& field = state->fields[i];
    bool supported = true;
    switch (column.type) {
      case SQLT_CHR:
        field = {SQL_FIELD_TYPE_STRING, SQL_FIELD_FLAG_VARIABLE, column.size, 0, nullptr};
        break;
      case SQLT_AFC:
        field = {SQL_FIELD_TYPE_STRING, 0, column.size, 0, nullptr};
        break;
      case SQLT_BIN:
        field = {SQL_FIELD_TYPE_STRING, SQL_FIELD_FLAG_BINARY, column.size, 0, nullptr};
        break;
      case SQLT_CLOB:
        // LOB fields report a fixed 256000 size rather than the described one.
        field = {SQL_FIELD_TYPE_STRING, SQL_FIELD_FLAG_VARIABLE, 256000, 0, nullptr};
        break;
      case SQLT_BLOB:
        field = {SQL_FIELD_TYPE_STRING, SQL_FIELD_FLAG_BINARY | SQL_FIELD_FLAG_VARIABLE, 256000, 0, nullptr};
        break;
      case SQLT_NUM:
        // A scale of -127 with a precision is reported as a float of that precision; a scale of
        // -127 without one is refused.
        if (column.scale == -127 && column.precision != 0) {
          field = {SQL_FIELD_TYPE_FLOAT, 0, column.precision, 2, nullptr};
        } else if (column.scale == -127) {
          SQL_LOG(
              "ERROR: unsupported Oracle SQL field type in %d query list column: NUMBER without precision "
              "is not portable",
              i + 1);
          supported = false;
        } else {
          field = {SQL_FIELD_TYPE_DECIMAL, 0, column.precision, column.scale, nullptr};
        }
        break;
      case SQLT_DAT:
        field = {SQL_FIELD_TYPE_DATETIME, 0, 127, 0, nullptr};
        break;
      default:
        SQL_LOG("ERROR: unsupported Oracle SQL field type: %d in %d query list column", column.type, i + 1);
        supported = false;
        break;
    }
    if (supported) {
      if (column.nullable == 0) {
        field.flags |= SQL_FIELD_FLAG_NOT_NULL;
      }
      field.name = strdup(column.name);
      if (field.name == nullptr) {
        SQL_LOG("ERROR: low mem");
        supported = false;
      }
    }
    // One unsupported column fails the whole list, and the names made so far are released.
    if (!supported) {
      release_field_names(state);
      return nullptr;
    }
  }
  return state->fields;
}

// Size a cut text value needs: its length and the terminator, or, when the
// length did not fit the indicator, twice the buffer; 0 when it cannot grow.
int32_t grown_buffer_size(int indicator, int32_t buffer_size) {
  // Example: with buffer 21, indicator 30 gives 31, indicator 21 gives 22, and indicator 10 gives
  // 0 (that value was not cut).
  if (indicator != kIndicatorLengthTooLarge) {
    return indicator >= buffer_size ? indicator + 1 : 0;
  }
  if (buffer_size >= INT32_MAX / 2) {
    return 0;
  }
  // Example: indicator -2 with buffer 4001 gives 32769, and the next round gives 65538.
  return buffer_size * 2 > kLongValueBuffer ? buffer_size * 2 : kLongValueBuffer;
}

// Returns 1 when some buffer grew and was redefined, 0 when none did, and -1 when a redefine
// failed, after closing the query. A column that cannot grow is left as it is, and fetch then
// rejects the row.
int _check_prepare_refetch(oracle_priv* state) {
  if (state == nullptr) {
    SQL_LOG("ERROR: argument drv is NULL");
    return -1;
  }
  char text[kOciErrorTextSize];
  int refetch = 0;
  for (int i = 0; i < state->column_count; ++i) {
    const int indicator = state->indicators[i];
    if (is_lob(state->columns[i]) || (indicator != kIndicatorLengthTooLarge && indicator < state->buffer_sizes[i])) {
      continue;
    }
    const int32_t size = grown_buffer_size(indicator, state->buffer_sizes[i]);
    if (size == 0) {
      SQL_LOG("ERROR: value in %i column is longer than a buffer can hold", i + 1);
      continue;
    }
    char* old_buffer = state->buffers[i];
    char* grown = static_cast<char*>(realloc(old_buffer, static_cast<size_t>(size)));
    if (grown == nullptr) {
      SQL_LOG("ERROR: low mem: data loss in %i column", i + 1);
      continue;
    }
    // realloc may have moved or freed the old block, which the previous row's value still pointed
    // at.
    if (state->values[i] == old_buffer) {
      state->values[i] = nullptr;
    }
    state->buffers[i] = grown;
    state->buffer_sizes[i] = size;
    refetch = 1;
    if (_define_column(i, state, text) != 0) {
      SQL_LOG("ERROR: query output  buffer redefine failure (%s)", text);
      _query_close(state);
      return -1;
    }
  }
  return refetch;
}

// Fetches the next row and returns the values array, with *sizes, both owned by the state and
// valid until the next fetch or query close. A NULL value has size -1. Returns null at the end of
// the rows, on error, or when a value cannot be delivered whole.
void** fetch(sql_driver* driver, int** sizes) {
  if (!SQL_ARGUMENT_GIVEN(driver) || !SQL_ARGUMENT_GIVEN(sizes)) {
    return nullptr;
  }
  *sizes = nullptr;
  oracle_priv* state = SQL_OPERATION_STATE(driver, StateNeed::kOpenQuery);
  if (state == nullptr) {
    return nullptr;
  }
  char text[kOciErrorTextSize];
  sword status = OCIStmtFetch(state->statement, state->error, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
  // A value whose length was not known may need more than one regrowth.
  while (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO) {
    const int refetch = _check_prepare_refetch(state);
    if (refetch == 0) {
      break;
    }
    if (refetch == -1) {
      SQL_LOG("ERROR: data retrieval from DB terminated.");
      return nullptr;
    }
    // OCI_FETCH_CURRENT reads the same row again into the grown buffers without advancing.
    status = OCIStmtFetch(state->statement, state->error, 1, OCI_FETCH_CURRENT, OCI_DEFAULT);
  }
  if (status == OCI_NO_DATA) {
    return nullptr;
  }
  // A warning is logged, but the row is still checked and delivered.
  if (status == OCI_SUCCESS_WITH_INFO) {
    SQL_LOG("ERROR: data fetch warning (%s)", _oci_error_text(status, state->error, text));
  } else if (status != OCI_SUCCESS) {
    SQL_LOG("ERROR: unable to get data from DB (%s)", _oci_error_text(status, state->error, text));
    return nullptr;
  }
  // A value is delivered whole or the row fails.
  for (int i = 0; i < state->column_count; ++i) {
    if (is_lob(state->columns[i])) {
      continue;
    }
    const int indicator = state->indicators[i];
    // An indicator of -1 is a NULL value, whose return code is not checked.
    if (indicator == kIndicatorLengthTooLarge || indicator >= state->buffer_sizes[i] ||
        (indicator != -1 && state->return_codes[i] == kReturnCodeTruncated)) {
      SQL_LOG("ERROR: value in %i column truncated, row not delivered", i + 1);
      return nullptr;
    }
  }
  for (int i = 0; i < state->column_count; ++i) {
    // The previous row's LOB copy is freed before this row's values are set.
    release_lob_copy(state, i);
    // Checked before the LOB case, so a null LOB is never opened.
    if (state->indicators[i] == -1) {
      state->sizes[i] = -1;
      continue;
    }
    if (is_lob(state->columns[i])) {
      if (fetch_lob(state, i) != 0) {
        return nullptr;
      }
      continue;
    }
    // A returned length at its limit may stand for a longer value: the
    // terminated text gives it.
    const ub2 length = state->returned_lengths[i];
    state->sizes[i] = length < kReturnedLengthLimit
                          ? length
                          : static_cast<int>(strnlen(state->buffers[i], static_cast<size_t>(state->buffer_sizes[i])));
    state->values[i] = state->buffers[i];
  }
  *sizes = state->sizes;
  return state->values;
}

}  // namespace sqldrv
