// Oracle driver: creating a driver, connecting, running query templates with
// text and BLOB binds, closing and deleting.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "sqldriver/common/sql_drv_common.h"
#include "sqldriver/oracle/QuilletPriv.h"

namespace sqldrv {

namespace {

bool oci_succeeded(sword status) {
  return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO;
}

// Creates a threaded OCI environment and its error handle, which later calls on this state use for
// diagnostics. Both steps must return exactly OCI_SUCCESS. On failure, whatever was allocated is
// freed and `state` is left unchanged, so the caller can free it as it is. Returns 0 or -1.
int _init_private_data(oracle_priv* state) {
  OCIEnv* environment = nullptr;
  OCIError* error = nullptr;
  sword status = OCIEnvNlsCreate(&environment, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
  if (status != OCI_SUCCESS) {
    SQL_LOG("ERROR: unable to initialize Oracle Call Interface");
  } else {
    status = OCIHandleAlloc(environment, reinterpret_cast<void**>(&error), OCI_HTYPE_ERROR, 0, nullptr);
    if (status != OCI_SUCCESS) {
      SQL_LOG("ERROR: unable to allocate Oracle error handle");
    }
  }
  // The error handle is freed before the environment it was allocated from.
  if (status != OCI_SUCCESS) {
    if (error != nullptr) {
      OCIHandleFree(error, OCI_HTYPE_ERROR);
    }
    if (environment != nullptr) {
      OCIHandleFree(environment, OCI_HTYPE_ENV);
    }
    return -1;
  }
  state->environment = environment;
  state->error = error;
  return 0;
}

// Frees the error handle and then the environment. A null state or null environment means nothing
// is initialized, so a second call does nothing. Sessions should already be ended: sql_on_delete
// disconnects before calling this.
void _deinit_oracle(oracle_priv* state) {
  if (state == nullptr || state->environment == nullptr) {
    return;
  }
  sword status = OCIHandleFree(state->error, OCI_HTYPE_ERROR);
  if (status != OCI_SUCCESS) {
    SQL_LOG("WARNING: Oracle error handle free failed (%i)", status);
  }
  state->error = nullptr;
  // The environment frees every handle it still holds, also one whose own
  // free failed; a failed free of the environment is tried once more.
  status = OCIHandleFree(state->environment, OCI_HTYPE_ENV);
  if (status != OCI_SUCCESS) {
    SQL_LOG("WARNING: Oracle environment handle free failed (%i)", status);
    status = OCIHandleFree(state->environment, OCI_HTYPE_ENV);
    if (status != OCI_SUCCESS) {
      SQL_LOG("WARNING: Oracle environment handle free failed again (%i), the environment is lost", status);
    }
  }
  state->environment = nullptr;
}

// Returns 0 when the environment exists and -1 otherwise, including for a null state. Here 0 means
// yes, which is the opposite of _is_query_opened's convention.
int _is_initialized(oracle_priv* state) {
  if (state == nullptr) {
    SQL_LOG("ERROR: argument drv is NULL");
    return -1;
  }
  return state->environment != nullptr ? 0 : -1;
}

// Same 0/-1 convention: 0 when a session is held. drv_connect stores a session only after every
// connect step succeeded, so a non-null session also means the server and service context are set.
int _is_connected(oracle_priv* state) {
  if (state == nullptr) {
    SQL_LOG("ERROR: argument drv is NULL");
    return -1;
  }
  return state->session != nullptr ? 0 : -1;
}

// Runs once per connection, on a statement handle of its own so that an open
// query of an earlier session is not touched.
int _set_date_format(oracle_priv* state, OCISvcCtx* service_context) {
  char text[kOciErrorTextSize];
  OCIStmt* statement = nullptr;
  sword status = OCIHandleAlloc(state->environment, reinterpret_cast<void**>(&statement), OCI_HTYPE_STMT, 0, nullptr);
  if (status != OCI_SUCCESS) {
    SQL_LOG("ERROR: failed to allocate statement hadler (%s)", _oci_env_error_text(status, state->environment, text));
    return -1;
  }
  char query[100];
  // DATE columns are later defined as SQLT_STR and so arrive as text in this 19-character format,
  // well inside the 64 bytes _column_buffer_size gives SQLT_DAT.
  snprintf(query, sizeof(query), "alter session set NLS_DATE_FORMAT='YYYY-MM-DD HH24:MI:SS'");
  int result = -1;
  status = OCIStmtPrepare(statement, state->error, reinterpret_cast<const OraText*>(query),
                          static_cast<ub4>(strlen(query)), OCI_NTV_SYNTAX, OCI_DEFAULT);
  if (!oci_succeeded(status)) {
    SQL_LOG("ERROR: statement prepare failed (%s)", _oci_error_text(status, state->error, text));
  } else {
    // One iteration, because ALTER SESSION is not a query.
    status = OCIStmtExecute(service_context, statement, state->error, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: statement execute failed (1) (%s)", _oci_error_text(status, state->error, text));
    } else {
      result = 0;
    }
  }
  // Freed on every path, including a failed prepare.
  OCIHandleFree(statement, OCI_HTYPE_STMT);
  return result;
}

// Ends a session, detaches its server and frees the three handles; statuses are not used.
void end_session(oracle_priv* state, OCIServer* server, OCISession* session, OCISvcCtx* service_context) {
  // The session is ended before the server it runs over is detached.
  OCISessionEnd(service_context, state->error, session, OCI_DEFAULT);
  OCIServerDetach(server, state->error, OCI_DEFAULT);
  OCIHandleFree(session, OCI_HTYPE_SESSION);
  OCIHandleFree(service_context, OCI_HTYPE_SVCCTX);
  OCIHandleFree(server, OCI_HTYPE_SERVER);
}

// Attaches to `database`, begins a session with database credentials and sets the date format. The
// new handles live in local variables and go into `state` only when every step succeeded, so a
// failed connect leaves an existing connection as it was. Each step breaks out of the
// do/while(false) to one cleanup block. The two unnamed pointer arguments are ignored. Returns 0
// or -1.
int drv_connect(sql_driver* driver, void* /*unused1*/, void* /*unused2*/, const char* username, const char* password,
                const char* database) {
  if (!SQL_ARGUMENT_GIVEN(driver) || !SQL_ARGUMENT_GIVEN(username) || !SQL_ARGUMENT_GIVEN(password) ||
      !SQL_ARGUMENT_GIVEN(database)) {
    return -1;
  }
  oracle_priv* state = SQL_OPERATION_STATE(driver, StateNeed::kEnvironment);
  if (state == nullptr) {
    return -1;
  }

  char text[kOciErrorTextSize];
  OCIServer* server = nullptr;
  OCISvcCtx* service_context = nullptr;
  OCISession* session = nullptr;
  // These flags tell the cleanup which steps to undo: session_begun leads to OCISessionEnd and
  // attached to OCIServerDetach, while each non-null handle is freed.
  bool attached = false;
  bool session_begun = false;
  bool connected = false;
  sword status;
  do {
    status = OCIHandleAlloc(state->environment, reinterpret_cast<void**>(&server), OCI_HTYPE_SERVER, 0, nullptr);
    if (status != OCI_SUCCESS) {
      // Reset so that the cleanup block skips this handle.
      server = nullptr;
      SQL_LOG("ERROR: unable to allocate Oracle server handle (%s)",
              _oci_env_error_text(status, state->environment, text));
      break;
    }
    status =
        OCIHandleAlloc(state->environment, reinterpret_cast<void**>(&service_context), OCI_HTYPE_SVCCTX, 0, nullptr);
    if (status != OCI_SUCCESS) {
      service_context = nullptr;
      SQL_LOG("ERROR: unable to allocate Oracle service context handle (%s)",
              _oci_env_error_text(status, state->environment, text));
      break;
    }
    status = OCIHandleAlloc(state->environment, reinterpret_cast<void**>(&session), OCI_HTYPE_SESSION, 0, nullptr);
    if (status != OCI_SUCCESS) {
      session = nullptr;
      SQL_LOG("ERROR: unable to allocate Oracle session handle (%s)",
              _oci_env_error_text(status, state->environment, text));
      break;
    }
    status = OCIServerAttach(server, state->error, reinterpret_cast<const OraText*>(database),
                             static_cast<sb4>(strlen(database)), OCI_DEFAULT);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: unable to attach database to Oracle server handle (%s)",
              _oci_error_text(status, state->error, text));
      break;
    }
    attached = true;
    // The server must be set on the service context before OCISessionBegin, which goes through
    // that context.
    status = OCIAttrSet(service_context, OCI_HTYPE_SVCCTX, server, 0, OCI_ATTR_SERVER, state->error);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: unable to set server attribute to Oracle service context (%s)",
              _oci_error_text(status, state->error, text));
      break;
    }
    status = OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char*>(username), static_cast<ub4>(strlen(username)),
                        OCI_ATTR_USERNAME, state->error);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: unable to set username attribute to Oracle session (%s)",
              _oci_error_text(status, state->error, text));
      break;
    }
    // The password goes to OCI and nowhere else.
    status = OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char*>(password), static_cast<ub4>(strlen(password)),
                        OCI_ATTR_PASSWORD, state->error);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: unable to set password attribute to Oracle session (%s)",
              _oci_error_text(status, state->error, text));
      break;
    }
    status = OCISessionBegin(service_context, state->error, session, OCI_CRED_RDBMS, OCI_DEFAULT);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: unable to begin Oracle session (%s)", _oci_error_text(status, state->error, text));
      break;
    }
    session_begun = true;
    // Statements run later on service_context use this session.
    status = OCIAttrSet(service_context, OCI_HTYPE_SVCCTX, session, 0, OCI_ATTR_SESSION, state->error);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: unable to set session attribute to Oracle service context (%s)",
              _oci_error_text(status, state->error, text));
      break;
    }
    // Runs on the new service context before it is stored, so a failure here still rolls back the
    // whole new connection.
    if (_set_date_format(state, service_context) != 0) {
      SQL_LOG("ERROR: _set_date_format() failed");
      break;
    }
    connected = true;
  } while (false);

  // Undoes the steps in reverse order of setup.
  if (!connected) {
    if (session_begun) {
      OCISessionEnd(service_context, state->error, session, OCI_DEFAULT);
    }
    if (attached) {
      OCIServerDetach(server, state->error, OCI_DEFAULT);
    }
    if (session != nullptr) {
      OCIHandleFree(session, OCI_HTYPE_SESSION);
    }
    if (service_context != nullptr) {
      OCIHandleFree(service_context, OCI_HTYPE_SVCCTX);
    }
    if (server != nullptr) {
      OCIHandleFree(server, OCI_HTYPE_SERVER);
    }
    return -1;
  }

  // A connected driver takes the new session; the old one, with any query
  // still open on it, is ended and its handles freed.
  if (state->session != nullptr) {
    _query_close(state);
    end_session(state, state->server, state->session, state->service_context);
  }
  state->server = server;
  state->session = session;
  state->service_context = service_context;
  return 0;
}

// Closes any open query and ends the session, then clears the three pointers so _is_connected
// reports disconnected. The environment stays, so drv_connect can be called again.
void drv_disconnect(sql_driver* driver) {
  oracle_priv* state = SQL_OPERATION_STATE(driver, StateNeed::kState);
  if (state == nullptr) {
    return;
  }
  if (_is_connected(state) != 0) {
    SQL_LOG("WARNING: already disconnected");
    return;
  }
  if (_is_query_opened(state) == 1) {
    _query_close(state);
  }
  end_session(state, state->server, state->session, state->service_context);
  state->session = nullptr;
  state->service_context = nullptr;
  state->server = nullptr;
}

// Turns the template into an OCI statement with positional binds, executes it and commits, then
// leaves the statement in `state` for field_count, fields and fetch. Returns 0 only when the
// statement is stored with its output defined. On any failure everything made here is freed and
// state->statement stays null. Every given parameter must be used by some placeholder.
int query2_oracle(sql_driver* driver, const char* query_template, const sql_bind_parameter* parameters,
                  int parameter_count) {
  if (!SQL_ARGUMENT_GIVEN(driver) || !SQL_ARGUMENT_GIVEN(query_template)) {
    return -1;
  }
  // A null array with a count of 0 or less means no binds, while a non-null array needs a count of
  // at least 1. Example: (nullptr, 0) passes, and (p, 0) is rejected.
  if (parameters == nullptr && parameter_count > 0) {
    SQL_LOG("ERROR: argument parameters is NULL");
    return -1;
  }
  if (parameters != nullptr && parameter_count < 1) {
    SQL_LOG("ERROR: passed less then 1 as parameter_count");
    return -1;
  }
  oracle_priv* state = SQL_OPERATION_STATE(driver, StateNeed::kState);
  if (state == nullptr) {
    return -1;
  }
  if (_is_connected(state) != 0) {
    SQL_LOG("ERROR: trying to execute query when not connected");
    return -1;
  }
  // The handle of an earlier call stays in state until query_close, even when that statement was
  // not a query, so this call fails until then.
  if (_is_query_opened(state) != 0) {
    SQL_LOG("ERROR: driver might be in unclean state, call query_close before this method.");
    return -1;
  }

  int bind_count = 0;
  const char** positions = nullptr;
  // query and positions are heap blocks, freed at the end on every path.
  char* query = _get_prepare_sql_query(query_template, &bind_count, &positions, ':', 1);
  if (query == nullptr) {
    SQL_LOG("ERROR: failed to prepare query for execution");
    return -1;
  }

  char text[kOciErrorTextSize];
  OCIStmt* statement = nullptr;
  unsigned char* used_parameters = nullptr;
  // One locator per placeholder filled by a BLOB; each non-null one holds a temporary LOB.
  OCILobLocator** locators = nullptr;
  int result = -1;
  sword status;
  do {
    status = OCIHandleAlloc(state->environment, reinterpret_cast<void**>(&statement), OCI_HTYPE_STMT, 0, nullptr);
    if (status != OCI_SUCCESS) {
      statement = nullptr;
      SQL_LOG("ERROR: unable to allocate statement handle (%s)", _oci_env_error_text(status, state->environment, text));
      break;
    }
    status = OCIStmtPrepare(statement, state->error, reinterpret_cast<const OraText*>(query),
                            static_cast<ub4>(strlen(query)), OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: statement prepare failed (%s)", _oci_error_text(status, state->error, text));
      break;
    }
    // check_query_statement sets 0 for SELECT or WITH and 1 otherwise. Its return value is not
    // checked: both of its arguments are non-null here.
    ub4 iters = 1;
    check_query_statement(query_template, &iters);
    if (parameter_count > 0) {
      // One zeroed flag byte per parameter, passed both to _get_next_bind_parameter and to
      // bind_parameter_validate_usage.
      used_parameters = static_cast<unsigned char*>(calloc(static_cast<size_t>(parameter_count), 1));
      if (used_parameters == nullptr) {
        SQL_LOG("ERROR: low mem");
        break;
      }
    }
    if (bind_count > 0) {
      // Zeroed so the cleanup loop can tell which placeholders hold a temporary LOB.
      locators = static_cast<OCILobLocator**>(calloc(static_cast<size_t>(bind_count), sizeof(OCILobLocator*)));
      if (locators == nullptr) {
        SQL_LOG("ERROR: low mem");
        break;
      }
    }

    OCIBind* bind = nullptr;
    bool bound = true;
    // Placeholders are bound in order at positions 1..bind_count. `bound` also stops the loop
    // after a text bind failure, which takes the `continue` path.
    for (int i = 0; i < bind_count && bound; ++i) {
      const ub4 position = static_cast<ub4>(i) + 1;
      // Without a parameter array every placeholder fails here, so a template with placeholders
      // always needs parameters.
      const sql_bind_parameter* parameter =
          parameters != nullptr ? _get_next_bind_parameter(positions, i, parameters, parameter_count, used_parameters)
                                : nullptr;
      if (parameter == nullptr) {
        SQL_LOG("ERROR: no parameter for placeholder %d (%.*s)", i + 1,
                static_cast<int>(_placeholder_length(positions[i])), positions[i]);
        bound = false;
        break;
      }
      if (parameter->size < 0) {
        SQL_LOG("ERROR: parameter for placeholder %d has a negative size (%d)", i + 1, parameter->size);
        bound = false;
        break;
      }
      if (parameter->is_lob == 0) {
        // SQLT_CHR takes exactly `size` bytes, so the value needs no terminator. The caller's
        // memory is read at execute time, which happens within this call.
        status = OCIBindByPos(statement, &bind, state->error, position, const_cast<void*>(parameter->value),
                              parameter->size, SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
        if (!oci_succeeded(status)) {
          SQL_LOG("ERROR: oracle bind failed: %s", _oci_error_text(status, state->error, text));
          bound = false;
        }
        continue;
      }
      OCILobLocator* locator = nullptr;
      status = OCIDescriptorAlloc(state->environment, reinterpret_cast<void**>(&locator), OCI_DTYPE_LOB, 0, nullptr);
      if (status != OCI_SUCCESS) {
        SQL_LOG("ERROR: OCIDescriptorAlloc() failed: %s", _oci_env_error_text(status, state->environment, text));
        bound = false;
        break;
      }
      if (locator == nullptr) {
        SQL_LOG("ERROR: after OCIDescriptorAlloc() locator is NULL");
        bound = false;
        break;
      }
      // A cached temporary BLOB with session duration, freed by the cleanup loop below.
      status = OCILobCreateTemporary(state->service_context, state->error, locator, 0, SQLCS_IMPLICIT, OCI_TEMP_BLOB, 1,
                                     OCI_DURATION_SESSION);
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: OCILobCreateTemporary() failed: %s", _oci_error_text(status, state->error, text));
        // Not yet stored in locators, so it is freed here.
        OCIDescriptorFree(locator, OCI_DTYPE_LOB);
        bound = false;
        break;
      }
      // Stored before binding, so from here the cleanup loop frees it whatever fails later. The
      // bind points at this array slot, which stays in place until execute.
      locators[i] = locator;
      status =
          OCIBindByPos(statement, &bind, state->error, position, &locators[i], static_cast<sb4>(sizeof(OCILobLocator*)),
                       SQLT_BLOB, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: OCIBindByPos() failed: (%s)", _oci_error_text(status, state->error, text));
        bound = false;
        break;
      }
      // The whole value is written in one piece from offset 1. amount holds the byte count in and
      // the count written out.
      ub4 amount = static_cast<ub4>(parameter->size);
      status =
          OCILobWrite(state->service_context, state->error, locator, &amount, 1, const_cast<void*>(parameter->value),
                      static_cast<ub4>(parameter->size), OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT);
      if (!oci_succeeded(status)) {
        SQL_LOG("ERROR: OCILobWrite() failed (%s)", _oci_error_text(status, state->error, text));
        bound = false;
      }
    }
    // The breaks above leave only the for loop; this one leaves the do/while.
    if (!bound) {
      break;
    }
    if (parameter_count > 0) {
      // Any nonzero result fails the call. A positive one is an unused index plus 1 (3 logs index
      // 2); a negative one fails without this log.
      const int unused = bind_parameter_validate_usage(used_parameters, parameter_count);
      if (unused > 0) {
        SQL_LOG("ERROR: detected unused parameter index %d", unused - 1);
      }
      if (unused != 0) {
        break;
      }
    }
    // With 0 iterations a query is executed and its rows wait for fetch; with 1 any other
    // statement runs once.
    status = OCIStmtExecute(state->service_context, statement, state->error, iters, 0, nullptr, nullptr, OCI_DEFAULT);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: statement execute failed (%s)", _oci_error_text(status, state->error, text));
      break;
    }
    // Every statement that executed is committed here, queries included.
    status = OCITransCommit(state->service_context, state->error, OCI_DEFAULT);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: statement execute failed (%s)", _oci_error_text(status, state->error, text));
      break;
    }
    ub4 column_count = 0;
    // A statement without a select list reports 0 columns, which leaves an open statement with no
    // result arrays.
    status = OCIAttrGet(statement, OCI_HTYPE_STMT, &column_count, nullptr, OCI_ATTR_PARAM_COUNT, state->error);
    if (!oci_succeeded(status)) {
      SQL_LOG("ERROR: unable to get column count (%s)", _oci_error_text(status, state->error, text));
      break;
    }
    if (_alloc_query_structs(state, static_cast<int>(column_count)) != 0) {
      SQL_LOG("ERROR: query structs allocation failed");
      break;
    }
    // The query is open from here.
    state->statement = statement;
    // Nulled so the cleanup below does not free the handle that state now owns.
    statement = nullptr;
    if (_setup_query_columns(state) != 0) {
      SQL_LOG("ERROR: unable to setup buffers for query output");
      // Frees both the result structures and the statement now held in state.
      _query_close(state);
      break;
    }
    result = 0;
  } while (false);

  // Runs on every path: each placeholder holding a temporary LOB has the LOB freed and then its
  // descriptor.
  for (int i = 0; locators != nullptr && i < bind_count; ++i) {
    if (locators[i] != nullptr) {
      OCILobFreeTemporary(state->service_context, state->error, locators[i]);
      OCIDescriptorFree(locators[i], OCI_DTYPE_LOB);
    }
  }
  free(locators);
  if (statement != nullptr) {
    OCIHandleFree(statement, OCI_HTYPE_STMT);
  }
  free(used_parameters);
  free(positions);
  free(query);
  return result;
}

// Frees any result structures and the statement. With none open it does nothing beyond freeing
// null arrays.
void query_close(sql_driver* driver) {
  oracle_priv* state = SQL_OPERATION_STATE(driver, StateNeed::kState);
  if (state == nullptr) {
    return;
  }
  _query_close(state);
}

// Tears down in order: the session (with any open query), the OCI environment, then the state and
// the driver itself. The driver pointer is invalid afterwards.
void sql_on_delete(sql_driver* driver) {
  oracle_priv* state = SQL_OPERATION_STATE(driver, StateNeed::kState);
  if (state == nullptr) {
    return;
  }
  if (state->environment != nullptr) {
    if (state->session != nullptr) {
      drv_disconnect(driver);
    }
    _deinit_oracle(state);
  }
  free(state);
  driver->priv = nullptr;
  free(driver);
}

// A case-insensitive prefix match that also needs the next character to end the word; '_', '$' and
// '#' count as word characters. Example: "SELECT*" and "with\n" match, while "selected" and
// "with_x" do not. The terminator ends a word, so "with" alone matches.
bool starts_with_keyword(const char* text, const char* keyword) {
  const size_t length = strlen(keyword);
  if (strncasecmp(text, keyword, length) != 0) {
    return false;
  }
  const unsigned char next = static_cast<unsigned char>(text[length]);
  return !(isalnum(next) || next == '_' || next == '$' || next == '#');
}

// The first keyword of a statement: after blanks, opening parentheses and
// comments ('--' to the end of the line, '/* ... */').
const char* skip_to_first_keyword(const char* c) {
  for (;;) {
    if (*c == '(' || isspace(static_cast<unsigned char>(*c))) {
      ++c;
    } else if (c[0] == '-' && c[1] == '-') {
      // c stops at the newline, which the next round skips as a blank. At the end of the text it
      // stops on the terminator and returns.
      c += strcspn(c, "\n");
    } else if (c[0] == '/' && c[1] == '*') {
      const char* end = strstr(c + 2, "*/");
      if (end == nullptr) {
        // For an unterminated comment the end of the text is returned, where no keyword matches,
        // so the statement counts as not a query.
        return c + strlen(c);
      }
      c = end + 2;
    } else {
      return c;
    }
  }
}

}  // namespace

// A statement is a query when its first keyword, after blanks, opening
// parentheses and comments, is SELECT or WITH (any case): queries execute with 0
// iterations, every other statement with 1.
int check_query_statement(const char* query, ub4* iters) {
  if (query == nullptr) {
    SQL_LOG("ERROR: argument query is NULL");
    return -1;
  }
  if (iters == nullptr) {
    SQL_LOG("ERROR: argument iters is NULL");
    return -1;
  }
  const char* c = skip_to_first_keyword(query);
  const bool is_query = starts_with_keyword(c, "select") || starts_with_keyword(c, "with");
  *iters = is_query ? 0 : 1;
  return 0;
}

namespace {

// The text of a status and of the first error record of `handle` (an error
// handle or an environment).
const char* oci_status_text(sword status, void* handle, ub4 handle_type, char* text) {
  // Only OCI_ERROR and OCI_SUCCESS_WITH_INFO leave a record to read; any other status gives only
  // its number. `text` must hold kOciErrorTextSize bytes.
  if (status != OCI_ERROR && status != OCI_SUCCESS_WITH_INFO) {
    snprintf(text, kOciErrorTextSize, "OCI status: %i", status);
    return text;
  }
  const int prefix = snprintf(text, kOciErrorTextSize, "OCI status: %i; OCI error string: ", status);
  // The record is read only when the prefix fitted with room to spare. It goes right after the
  // prefix, limited to the bytes that remain, and the last byte is forced to a terminator.
  if (handle != nullptr && prefix > 0 && static_cast<size_t>(prefix) < kOciErrorTextSize - 1) {
    sb4 code = 0;
    OCIErrorGet(handle, 1, nullptr, &code, reinterpret_cast<OraText*>(text + prefix),
                static_cast<ub4>(kOciErrorTextSize - static_cast<size_t>(prefix)), handle_type);
    text[kOciErrorTextSize - 1] = '\0';
  }
  // OCI's text ends with a line break: the last character goes.
  const size_t length = strlen(text);
  // When no record was written, the character removed is the prefix's trailing space.
  if (length > 0) {
    text[length - 1] = '\0';
  }
  return text;
}

}  // namespace

// Reads the record from an error handle, as left by calls that were given state->error.
const char* _oci_error_text(sword status, OCIError* error, char* text) {
  return oci_status_text(status, error, OCI_HTYPE_ERROR, text);
}

const char* _oci_env_error_text(sword status, OCIEnv* environment, char* text) {
  return oci_status_text(status, environment, OCI_HTYPE_ENV, text);
}

// Returns null for a null driver or a null priv; nothing else about the state is checked.
oracle_priv* _get_drv(sql_driver* driver) {
  if (driver == nullptr) {
    SQL_LOG("ERROR: argument driver is NULL");
    return nullptr;
  }
  if (driver->priv == nullptr) {
    SQL_LOG("ERROR: driver->priv is NULL");
    return nullptr;
  }
  return static_cast<oracle_priv*>(driver->priv);
}

// Called through SQL_ARGUMENT_GIVEN, which passes the argument's source text and the caller's
// function and line. Example: a null username in drv_connect logs "argument username is NULL" as
// drv_connect.
bool _argument_given(const void* argument, const char* name, const char* function, int line) {
  if (argument == nullptr) {
    SQL_LOG_AT(function, line, "ERROR: argument %s is NULL", name);
    return false;
  }
  return true;
}

// kState needs only a priv, kEnvironment also the OCI environment, and kOpenQuery also a stored
// statement. None of them checks the connection: drv_disconnect and query2 check it themselves.
oracle_priv* _operation_state(sql_driver* driver, StateNeed need, const char* function, int line) {
  if (!_argument_given(driver, "driver", function, line)) {
    return nullptr;
  }
  oracle_priv* state = _get_drv(driver);
  if (state == nullptr) {
    SQL_LOG_AT(function, line, "ERROR: _get_drv() failed");
  } else if (need == StateNeed::kEnvironment && _is_initialized(state) != 0) {
    SQL_LOG_AT(function, line, "ERROR: driver not initialized");
    state = nullptr;
  } else if (need == StateNeed::kOpenQuery && _is_query_opened(state) == 0) {
    SQL_LOG_AT(function, line, "ERROR: results are NULL, query must be executed first");
    state = nullptr;
  }
  return state;
}

// Returns 1 when a statement is held and 0 otherwise, including for a null state, unlike the
// 0-means-yes convention of _is_connected.
int _is_query_opened(oracle_priv* state) {
  if (state == nullptr) {
    SQL_LOG("ERROR: argument drv is NULL");
    return 0;
  }
  return state->statement != nullptr ? 1 : 0;
}

// The result structures, whose defines and locators belong to the statement, are freed before the
// statement handle. `state` must be non-null; the connection stays open.
void _query_close(oracle_priv* state) {
  _free_query_structs(state);
  if (state->statement != nullptr) {
    OCIHandleFree(state->statement, OCI_HTYPE_STMT);
    state->statement = nullptr;
  }
}

// Returns a driver with an OCI environment that is not yet connected, or null with nothing left
// allocated. calloc leaves every handle null and column_count 0, which is the state the checks
// above read as idle.
sql_driver* create_driver() {
  sql_driver* driver = get_common_object();
  if (driver == nullptr) {
    SQL_LOG("ERROR: failed to create base sql driver");
    return nullptr;
  }
  oracle_priv* state = static_cast<oracle_priv*>(calloc(1, sizeof(oracle_priv)));
  bool created = false;
  if (state == nullptr) {
    SQL_LOG("ERROR: failed to allocate sql driver, low memory");
  } else if (_init_private_data(state) != 0) {
    SQL_LOG("ERROR: _init_private_data() failed");
  } else {
    created = true;
  }
  if (!created) {
    free(state);
    free(driver);
    return nullptr;
  }
  driver->priv = state;
  driver->connect = drv_connect;
  driver->disconnect = drv_disconnect;
  // Plain queries go to the common code; query2 is handled in this file.
  driver->query = query_common;
  driver->query2 = query2_oracle;
  driver->field_count = field_count;
  driver->fields = fields;
  driver->fetch = fetch;
  driver->query_close = query_close;
  driver->on_delete = sql_on_delete;
  return driver;
}

}  // namespace sqldrv
