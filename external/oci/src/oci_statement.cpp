// Preparing, binding, executing, describing, defining and fetching.
#include "external/oci/src/oci_call.h"
#include "external/oci/src/oci_dates.h"
#include "external/oci/src/oci_sql.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

using namespace oci;

namespace {

constexpr ub4 kMaxStatementLength = 1u << 20;
constexpr sb2 kNullIndicator = -1;
constexpr sb2 kLengthTooLarge = -2;

bool bindableType(ub2 t) {
  return t == SQLT_CHR || t == SQLT_STR || t == SQLT_BIN || t == SQLT_BLOB;
}
bool definableType(ub2 t) {
  return t == SQLT_CHR || t == SQLT_STR || t == SQLT_BIN || t == SQLT_BLOB || t == SQLT_CLOB;
}

std::string upper(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Compiles the statement on the service context's database. SQL text reaches
// SQLite only here, as one prepared statement; bound values are never
// written into it.
sword compile(Stmt* stmt, Server* server, Diagnostics& diag) {
  if (stmt->compiled && stmt->server == server) {
    sqlite3_reset(stmt->compiled);
    sqlite3_clear_bindings(stmt->compiled);
    return OCI_SUCCESS;
  }
  finalizeStmt(stmt);
  sqlite3* db = server->db;
  const char* tail = nullptr;
  sqlite3_stmt* compiled = nullptr;
  int rc = sqlite3_prepare_v2(db, stmt->sql.c_str(), static_cast<int>(stmt->sql.size()), &compiled, &tail);
  if (rc != SQLITE_OK) {
    raiseSqliteError(diag, db, rc);
    return OCI_ERROR;
  }
  if (!compiled) {
    diag.raise(ora::kInvalidSql);
    return OCI_ERROR;
  }
  // Only blanks, comments and semicolons may follow the statement.
  const char* end = stmt->sql.c_str() + stmt->sql.size();
  while (tail && tail < end) {
    sqlite3_stmt* next = nullptr;
    const char* after = nullptr;
    while (tail < end && (*tail == ';' || std::isspace(static_cast<unsigned char>(*tail)))) ++tail;
    if (tail >= end) break;
    rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, &after);
    if (rc != SQLITE_OK || next) {
      sqlite3_finalize(next);
      sqlite3_finalize(compiled);
      diag.raise(ora::kNotProperlyEnded);
      return OCI_ERROR;
    }
    if (after == tail) break;
    tail = after;
  }
  stmt->compiled = compiled;
  stmt->server = server;
  return OCI_SUCCESS;
}

void describe(Stmt* stmt) {
  sqlite3_stmt* st = stmt->compiled;
  sqlite3* db = stmt->server->db;
  int n = sqlite3_column_count(st);
  stmt->columns.clear();
  stmt->columns.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ColumnDesc d = describeDeclaredType(sqlite3_column_decltype(st, i));
    d.name = upper(sqlite3_column_name(st, i));
    const char* table = sqlite3_column_table_name(st, i);
    const char* origin = sqlite3_column_origin_name(st, i);
    const char* schema = sqlite3_column_database_name(st, i);
    int notNull = 0, primaryKey = 0;
    if (table && origin &&
        sqlite3_table_column_metadata(db, schema, table, origin, nullptr, nullptr, &notNull, &primaryKey, nullptr) ==
            SQLITE_OK)
      d.nullable = (notNull || primaryKey) ? 0 : 1;
    stmt->columns.push_back(std::move(d));
  }
}

// Bytes of the value a LOB locator designates; false with the error recorded.
bool lobBytes(LobLocator* loc, const std::vector<uint8_t>*& bytes, Diagnostics& diag) {
  if (loc->temp) {
    if (loc->temp->freed) {
      diag.raise(ora::kNoLobValue);
      return false;
    }
    bytes = &loc->temp->bytes;
    return true;
  }
  if (loc->fetched) {
    bytes = loc->fetched.get();
    return true;
  }
  diag.raise(ora::kInvalidLocator);
  return false;
}

sword bindValues(Scope& scope, Stmt* stmt, Diagnostics& diag) {
  sqlite3_stmt* st = stmt->compiled;
  const int count = sqlite3_bind_parameter_count(st);
  for (const auto& entry : stmt->binds) {
    if (entry.first > static_cast<ub4>(count)) {
      diag.raise(ora::kIllegalVariable, "position " + std::to_string(entry.first));
      return OCI_ERROR;
    }
  }
  for (int i = 1; i <= count; ++i) {
    auto it = stmt->binds.find(static_cast<ub4>(i));
    if (it == stmt->binds.end()) {
      diag.raise(ora::kNotAllBound);
      return OCI_ERROR;
    }
    const Bind* b = it->second;
    int rc = SQLITE_OK;
    if (b->indicator && *b->indicator == kNullIndicator) {
      rc = sqlite3_bind_null(st, i);
    } else if (b->type == SQLT_BLOB) {
      OCILobLocator* handle = nullptr;
      if (b->value) std::memcpy(&handle, b->value, sizeof handle);
      LobLocator* loc = scope.member<LobLocator>(handle);
      if (!loc) {
        diag.raise(ora::kInvalidLocator);
        return OCI_ERROR;
      }
      const std::vector<uint8_t>* bytes = nullptr;
      if (!lobBytes(loc, bytes, diag)) return OCI_ERROR;
      if (bytes->size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        diag.raise(ora::kOutOfMemory);
        return OCI_ERROR;
      }
      rc = bytes->empty() ? sqlite3_bind_zeroblob(st, i, 0)
                          : sqlite3_bind_blob(st, i, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
    } else {
      size_t length;
      if (b->type == SQLT_STR)
        length = b->value && b->valueSize > 0
                     ? strnlen(static_cast<const char*>(b->value), static_cast<size_t>(b->valueSize))
                     : 0;
      else
        length = b->length ? *b->length : static_cast<size_t>(b->valueSize);
      if (length > 0 && !b->value) {
        diag.badArgument(5);
        return OCI_ERROR;
      }
      // As in Oracle, an empty text or RAW value is NULL.
      if (length == 0)
        rc = sqlite3_bind_null(st, i);
      else if (b->type == SQLT_BIN)
        rc = sqlite3_bind_blob(st, i, b->value, static_cast<int>(length), SQLITE_TRANSIENT);
      else
        rc = sqlite3_bind_text(st, i, static_cast<const char*>(b->value), static_cast<int>(length), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
      raiseSqliteError(diag, stmt->server->db, rc);
      return OCI_ERROR;
    }
  }
  return OCI_SUCCESS;
}

// Text of a REAL value: whole numbers without a fraction, others with 15
// significant digits (as printf's "%.15g").
size_t realText(double v, char* text, size_t size) {
  std::to_chars_result r;
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
    r = std::to_chars(text, text + size, static_cast<long long>(v));
  else
    r = std::to_chars(text, text + size, v, std::chars_format::general, 15);
  return r.ec == std::errc() ? static_cast<size_t>(r.ptr - text) : 0;
}

void hexText(const uint8_t* p, size_t n, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out.resize(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 15];
  }
}

bool isLocatorType(ub2 type) {
  return type == SQLT_BLOB || type == SQLT_CLOB;
}

// The value of column `c` of the current row in the form a define of `type`
// receives: text (numbers in decimal, dates in the session format, binary
// values in hexadecimal) or, for SQLT_BIN and BLOB locators, the bytes.
// The value stays valid until the next step of the statement or the next
// call; `scratch` holds it when it is built here.
struct ColumnValue {
  const char* data = nullptr;
  size_t size = 0;
};

bool columnValue(Stmt* stmt, int c, ub2 type, ColumnValue& out, Diagnostics& diag) {
  sqlite3_stmt* st = stmt->compiled;
  const ColumnDesc& desc = stmt->columns[static_cast<size_t>(c)];
  const bool raw = type == SQLT_BIN || type == SQLT_BLOB;
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: {
      if (desc.type == SQLT_DAT && !raw) {
        diag.raise(ora::kDateLiteral);
        return false;
      }
      char* text = stmt->numberText;
      const std::to_chars_result r = std::to_chars(text, text + sizeof stmt->numberText, sqlite3_column_int64(st, c));
      out.data = text;
      out.size = static_cast<size_t>(r.ptr - text);
      return true;
    }
    case SQLITE_FLOAT:
      if (desc.type == SQLT_DAT && !raw) {
        diag.raise(ora::kDateLiteral);
        return false;
      }
      out.data = stmt->numberText;
      out.size = realText(sqlite3_column_double(st, c), stmt->numberText, sizeof stmt->numberText);
      return true;
    case SQLITE_BLOB: {
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, c));
      const size_t n = static_cast<size_t>(sqlite3_column_bytes(st, c));
      if (raw) {
        out.data = reinterpret_cast<const char*>(p);
        out.size = n;
      } else {
        hexText(p, n, stmt->scratch);
        out.data = stmt->scratch.data();
        out.size = stmt->scratch.size();
      }
      return true;
    }
    default: {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      const size_t n = static_cast<size_t>(sqlite3_column_bytes(st, c));
      if (desc.type == SQLT_DAT && !raw) {
        if (!stmt->dateFormat.render(std::string_view(p ? p : "", n), stmt->scratch)) {
          diag.raise(ora::kDateLiteral);
          return false;
        }
        out.data = stmt->scratch.data();
        out.size = stmt->scratch.size();
        return true;
      }
      out.data = p ? p : "";
      out.size = n;
      return true;
    }
  }
}

enum class Filled { Ok, Truncated, Failed };

// A LOB column's value goes to the locator the define points at.
Filled fillLocator(Scope& scope, Stmt* stmt, Define* d, int c, Diagnostics& diag) {
  if (stmt->columns[static_cast<size_t>(c)].type != d->type) {
    diag.raise(ora::kInconsistentTypes);
    return Filled::Failed;
  }
  OCILobLocator* handle = nullptr;
  std::memcpy(&handle, d->value, sizeof handle);
  LobLocator* loc = scope.member<LobLocator>(handle);
  if (!loc) {
    diag.raise(ora::kInvalidLocator);
    return Filled::Failed;
  }
  ColumnValue value;
  if (!columnValue(stmt, c, d->type, value, diag)) return Filled::Failed;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(value.data);
  loc->temp.reset();
  loc->fetched = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + value.size);
  loc->open = false;
  if (d->indicator) *d->indicator = 0;
  if (d->returnCode) *d->returnCode = 0;
  return Filled::Ok;
}

Filled fillDefine(Scope& scope, Stmt* stmt, Define* d, Diagnostics& diag) {
  if (d->position > stmt->columns.size()) {
    diag.raise(ora::kNotInSelectList);
    return Filled::Failed;
  }
  const int c = static_cast<int>(d->position - 1);
  if (sqlite3_column_type(stmt->compiled, c) == SQLITE_NULL) {
    if (!d->indicator) {
      diag.raise(ora::kFetchedNull);
      return Filled::Failed;
    }
    *d->indicator = kNullIndicator;
    if (d->returnedLength) *d->returnedLength = 0;
    if (d->returnCode) *d->returnCode = ora::kFetchedNull;
    return Filled::Ok;
  }
  if (isLocatorType(d->type)) return fillLocator(scope, stmt, d, c, diag);
  ColumnValue value;
  if (!columnValue(stmt, c, d->type, value, diag)) return Filled::Failed;
  size_t room = static_cast<size_t>(d->valueSize);
  if (d->type == SQLT_STR && room > 0) --room;  // the terminator
  const bool cut = value.size > room;
  const size_t n = cut ? room : value.size;
  char* out = static_cast<char*>(d->value);
  if (n > 0) std::memcpy(out, value.data, n);
  if (d->type == SQLT_STR && d->valueSize > 0) out[n] = '\0';
  // The indicator is 0 for a whole value; a cut one gives its length, or -2
  // when the length does not fit the indicator.
  if (d->indicator) {
    if (!cut)
      *d->indicator = 0;
    else if (value.size > static_cast<size_t>(std::numeric_limits<sb2>::max()))
      *d->indicator = kLengthTooLarge;
    else
      *d->indicator = static_cast<sb2>(value.size);
  }
  // A length beyond the 16-bit returned length is given as its largest value.
  if (d->returnedLength) *d->returnedLength = static_cast<ub2>(std::min<size_t>(n, std::numeric_limits<ub2>::max()));
  if (d->returnCode) *d->returnCode = cut ? ora::kTruncated : 0;
  return cut ? Filled::Truncated : Filled::Ok;
}

sword fillRow(Scope& scope, Stmt* stmt, Diagnostics& diag) {
  bool cut = false;
  for (auto& entry : stmt->defines) {
    switch (fillDefine(scope, stmt, entry.second, diag)) {
      case Filled::Failed:
        return OCI_ERROR;
      case Filled::Truncated:
        cut = true;
        break;
      case Filled::Ok:
        break;
    }
  }
  if (cut) {
    diag.raise(ora::kTruncated);
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

sword fetchNext(Scope& scope, Stmt* stmt, Diagnostics& diag) {
  if (stmt->cursor == Stmt::Cursor::AfterLast && stmt->compiled) {
    diag.raise(ora::kFetchOutOfSequence);
    return OCI_ERROR;
  }
  if (!stmt->compiled) {
    diag.raise(ora::kNotConnected);
    return OCI_ERROR;
  }
  int rc = sqlite3_step(stmt->compiled);
  if (rc == SQLITE_ROW) {
    stmt->cursor = Stmt::Cursor::OnRow;
    return fillRow(scope, stmt, diag);
  }
  stmt->cursor = Stmt::Cursor::AfterLast;
  if (rc == SQLITE_DONE) {
    sqlite3_reset(stmt->compiled);  // ends the read transaction
    diag.raise(ora::kNoDataFound);
    return OCI_NO_DATA;
  }
  const SqliteFailure failure = sqliteFailure(stmt->server->db, rc);
  sqlite3_reset(stmt->compiled);
  raiseSqliteError(diag, failure);
  return OCI_ERROR;
}

// Watches one call that runs SQL inside the host's transaction: when the
// call fails and SQLite has rolled the whole transaction back by itself
// (as it does for want of memory in most statements, or for a conflict
// clause ROLLBACK), the transaction is marked lost. A statement that ends
// the transaction is the host's own end of it.
class LossWatch {
 public:
  LossWatch(Server* server, const std::string& sql)
      : server_(server), sql_(sql), inTransaction_(server && server->db && !sqlite3_get_autocommit(server->db)) {}
  ~LossWatch() {
    if (!succeeded_ && inTransaction_ && server_->db && sqlite3_get_autocommit(server_->db) &&
        transactionEnd(sql_) == TransactionEnd::None)
      server_->transactionLost = true;
  }
  LossWatch(const LossWatch&) = delete;
  LossWatch& operator=(const LossWatch&) = delete;

  sword result(sword status) {
    succeeded_ = status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO || status == OCI_NO_DATA;
    return status;
  }

 private:
  Server* server_;
  const std::string& sql_;
  bool inTransaction_;
  bool succeeded_ = false;
};

// Undoes a failed statement that ran under the server's savepoint. When
// going back to the savepoint fails, the whole transaction is rolled back
// (it may not keep part of a failed statement), and the failure that cost
// the transaction becomes the one reported.
void undoStatement(Server* server, SqliteFailure& failure) {
  // SQLite may have rolled back the whole transaction already.
  if (sqlite3_get_autocommit(server->db)) return;
  const int rc = runCompiled(server->rollbackTo);
  if (rc != SQLITE_OK) {
    failure = sqliteFailure(server->db, rc);
    if (!sqlite3_get_autocommit(server->db)) rollBack(server);
    return;
  }
  runCompiled(server->release);
}

void executedWithoutSelectList(Stmt* stmt) {
  finalizeStmt(stmt);
  dropParams(stmt);
  stmt->columns.clear();
  stmt->isQuery = false;
  stmt->executed = true;
  stmt->cursor = Stmt::Cursor::None;
}

// A statement without a select list runs once: zero iterations, or an array
// execution of several, is refused.
bool oneIteration(ub4 iters, Diagnostics& diag) {
  if (iters == 0) {
    diag.raise(ora::kZeroIterations);
    return false;
  }
  if (iters > 1) {
    diag.badArgument(4);
    return false;
  }
  return true;
}

// A statement while the host's transaction is lost: only its end is taken.
// A rollback has nothing left to undo; a commit fails, as nothing of the
// transaction is left to commit.
sword inLostTransaction(Stmt* stmt, Server* server, ub4 iters, Diagnostics& diag) {
  const TransactionEnd end = transactionEnd(stmt->sql);
  if (end == TransactionEnd::None) {
    diag.raise(ora::kMustRollBack);
    return OCI_ERROR;
  }
  if (!oneIteration(iters, diag)) return OCI_ERROR;
  server->transactionLost = false;
  if (!sqlite3_get_autocommit(server->db)) rollBack(server);
  if (end == TransactionEnd::Commit) {
    diag.raise(ora::kTransactionRolledBack);
    return OCI_ERROR;
  }
  executedWithoutSelectList(stmt);
  return OCI_SUCCESS;
}

sword execute(Scope& scope, Stmt* stmt, SvcCtx* svc, ub4 iters, Diagnostics& diag) {
  if (!stmt->prepared) {
    diag.raise(ora::kNotPrepared);
    return OCI_ERROR;
  }
  if (!connected(svc, diag)) return OCI_ERROR;
  Session* session = svc->session;
  if (svc->server->transactionLost) return inLostTransaction(stmt, svc->server, iters, diag);
  LossWatch watch(svc->server, stmt->sql);

  std::string dateFormat;
  AlterSession alter = parseAlterSession(stmt->sql, dateFormat);
  if (alter != AlterSession::NotAlterSession) {
    if (!oneIteration(iters, diag)) return OCI_ERROR;
    if (alter == AlterSession::BadOption) {
      diag.raise(ora::kAlterSessionOption);
      return OCI_ERROR;
    }
    if (alter == AlterSession::BadFormat) {
      diag.raise(ora::kDateFormat);
      return OCI_ERROR;
    }
    session->dateFormat = dateFormat;
    executedWithoutSelectList(stmt);
    return watch.result(OCI_SUCCESS);
  }

  stmt->executed = false;
  stmt->cursor = Stmt::Cursor::None;
  dropParams(stmt);
  stmt->columns.clear();
  if (compile(stmt, svc->server, diag) != OCI_SUCCESS) return OCI_ERROR;
  const bool query = sqlite3_column_count(stmt->compiled) > 0;
  if (iters == 0 && !query) {
    diag.raise(ora::kZeroIterations);
    return OCI_ERROR;
  }
  // Array execution (several iterations of bound arrays) is not offered.
  if (iters > 1) {
    diag.badArgument(4);
    return OCI_ERROR;
  }
  if (query && iters == 1 && stmt->defines.empty()) {
    diag.raise(ora::kDefineNotDone);
    return OCI_ERROR;
  }
  if (bindValues(scope, stmt, diag) != OCI_SUCCESS) return OCI_ERROR;
  stmt->isQuery = query;
  stmt->dateFormat.parse(session->dateFormat);
  if (query) {
    describe(stmt);
    stmt->executed = true;
    stmt->cursor = Stmt::Cursor::BeforeFirst;
    return watch.result(iters == 1 ? fetchNext(scope, stmt, diag) : OCI_SUCCESS);
  }
  Server* server = stmt->server;
  sqlite3* db = server->db;
  const bool writes = !sqlite3_stmt_readonly(stmt->compiled);
  const bool inTransaction = !sqlite3_get_autocommit(db);
  // Outside the host's transaction a statement that writes runs in a
  // transaction of its own that takes the write lock when it begins, so a
  // session never waits for the lock while holding a read snapshot that
  // another session's commit made stale. Inside it, such a statement runs
  // under a savepoint, so that a failure undoes this statement alone.
  const bool ownTransaction = writes && !inTransaction;
  const bool underSavepoint = writes && inTransaction;
  int rc = SQLITE_OK;
  if (ownTransaction)
    rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  else if (underSavepoint)
    rc = runCompiled(server->savepoint);
  const bool begun = rc == SQLITE_OK;
  if (begun) {
    while ((rc = sqlite3_step(stmt->compiled)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    sqlite3_reset(stmt->compiled);
    if (rc == SQLITE_OK && ownTransaction) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && underSavepoint) rc = runCompiled(server->release);
  }
  if (rc != SQLITE_OK) {
    // The statement is undone before the error text is built, which may
    // fail. Outside the host's transaction no transaction is left open; a
    // failed statement of the host's transaction (a second BEGIN, a COMMIT
    // refused) leaves it as it was.
    SqliteFailure failure = sqliteFailure(db, rc);
    if (underSavepoint) {
      if (begun) undoStatement(server, failure);
    } else if (!inTransaction && !sqlite3_get_autocommit(db)) {
      rollBack(server);
    }
    raiseSqliteError(diag, failure);
    return OCI_ERROR;
  }
  stmt->executed = true;
  return watch.result(OCI_SUCCESS);
}

// The bind or define handle of `position`: one per position, so binding or
// defining a position again (as after growing a buffer) updates its handle.
template <class T>
T* slotAt(Scope& scope, Stmt* stmt, std::map<ub4, T*>& slots, ub4 position, void* value, sb4 valueSize, ub2 type,
          void* indicator) {
  T*& slot = slots[position];
  if (!slot) {
    try {
      slot = create<T>(scope.env(), stmt);
    } catch (...) {
      slots.erase(position);
      throw;
    }
  }
  slot->position = position;
  slot->value = value;
  slot->valueSize = valueSize;
  slot->type = type;
  slot->indicator = static_cast<sb2*>(indicator);
  return slot;
}

}  // namespace

OCI_EXPORT sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4 language,
                                ub4 mode) {
  return callWithError("OCIStmtPrepare", stmtp, OCI_HTYPE_STMT, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    Stmt* s = static_cast<Stmt*>(scope.object());
    if (!stmt || stmt_len == 0 || stmt_len > kMaxStatementLength) {
      diag.badArgument(3);
      return OCI_ERROR;
    }
    if (language != OCI_NTV_SYNTAX) {
      diag.badArgument(5);
      return OCI_ERROR;
    }
    if (mode != OCI_DEFAULT) {
      diag.badArgument(6);
      return OCI_ERROR;
    }
    std::string text(reinterpret_cast<const char*>(stmt), stmt_len);
    if (text.find('\0') != std::string::npos) {
      diag.raise(ora::kInvalidCharacter);
      return OCI_ERROR;
    }
    finalizeStmt(s);
    dropParams(s);
    dropBindsAndDefines(s);
    s->sql.swap(text);
    s->prepared = true;
    s->executed = false;
    s->isQuery = false;
    s->cursor = Stmt::Cursor::None;
    s->columns.clear();
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                                const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode) {
  return callWithError("OCIStmtExecute", stmtp, OCI_HTYPE_STMT, 2, errhp, [&](Scope& scope, Diagnostics& diag) {
    SvcCtx* svc = scope.member<SvcCtx>(svchp);
    if (!svc) {
      diag.badArgument(1);
      return OCI_INVALID_HANDLE;
    }
    if (rowoff != 0) {
      diag.badArgument(5);
      return OCI_ERROR;
    }
    if (snap_in || snap_out) {
      diag.badArgument(snap_in ? 6 : 7);
      return OCI_ERROR;
    }
    if (mode != OCI_DEFAULT) {
      diag.badArgument(8);
      return OCI_ERROR;
    }
    return execute(scope, static_cast<Stmt*>(scope.object()), svc, iters, diag);
  });
}

OCI_EXPORT sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4 mode) {
  return callWithError("OCIStmtFetch", stmtp, OCI_HTYPE_STMT, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    Stmt* s = static_cast<Stmt*>(scope.object());
    if (nrows != 1) {
      diag.badArgument(3);
      return OCI_ERROR;
    }
    if (orientation != OCI_FETCH_NEXT && orientation != OCI_FETCH_CURRENT) {
      diag.badArgument(4);
      return OCI_ERROR;
    }
    if (mode != OCI_DEFAULT) {
      diag.badArgument(5);
      return OCI_ERROR;
    }
    if (!s->executed || !s->isQuery) {
      diag.raise(ora::kNotExecuted);
      return OCI_ERROR;
    }
    if (s->defines.empty()) {
      diag.raise(ora::kDefineNotDone);
      return OCI_ERROR;
    }
    if (orientation == OCI_FETCH_NEXT) {
      LossWatch watch(s->server, s->sql);
      return watch.result(fetchNext(scope, s, diag));
    }
    if (s->cursor != Stmt::Cursor::OnRow || !s->compiled) {
      diag.raise(ora::kFetchOutOfSequence);
      return OCI_ERROR;
    }
    return fillRow(scope, s, diag);
  });
}

OCI_EXPORT sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position, void* valuep,
                              sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep,
                              ub4 mode) {
  (void)rcodep;  // input binds have no return code
  return callWithError("OCIBindByPos", stmtp, OCI_HTYPE_STMT, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    Stmt* s = static_cast<Stmt*>(scope.object());
    if (!bindp) {
      diag.badArgument(2);
      return OCI_ERROR;
    }
    if (position < 1) {
      diag.raise(ora::kIllegalVariable);
      return OCI_ERROR;
    }
    if (value_sz < 0 || (!valuep && value_sz > 0 && !indp)) {
      diag.badArgument(6);
      return OCI_ERROR;
    }
    if (!bindableType(dty)) {
      diag.badArgument(7);
      return OCI_ERROR;
    }
    if (maxarr_len != 0 || curelep) {
      diag.badArgument(maxarr_len != 0 ? 11 : 12);
      return OCI_ERROR;
    }
    if (mode != OCI_DEFAULT) {
      diag.badArgument(13);
      return OCI_ERROR;
    }
    if (!s->prepared) {
      diag.raise(ora::kNotPrepared);
      return OCI_ERROR;
    }
    Bind* b = slotAt(scope, s, s->binds, position, valuep, value_sz, dty, indp);
    b->length = alenp;
    *bindp = reinterpret_cast<OCIBind*>(b);
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position, void* valuep,
                                sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
  return callWithError("OCIDefineByPos", stmtp, OCI_HTYPE_STMT, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    Stmt* s = static_cast<Stmt*>(scope.object());
    if (!defnp) {
      diag.badArgument(2);
      return OCI_ERROR;
    }
    if (position < 1) {
      diag.raise(ora::kNotInSelectList);
      return OCI_ERROR;
    }
    if (!valuep || value_sz < 0) {
      diag.badArgument(valuep ? 6 : 5);
      return OCI_ERROR;
    }
    if (!definableType(dty)) {
      diag.badArgument(7);
      return OCI_ERROR;
    }
    if (mode != OCI_DEFAULT) {
      diag.badArgument(11);
      return OCI_ERROR;
    }
    if (!s->prepared) {
      diag.raise(ora::kNotPrepared);
      return OCI_ERROR;
    }
    if (s->executed && s->isQuery && position > s->columns.size()) {
      diag.raise(ora::kNotInSelectList);
      return OCI_ERROR;
    }
    Define* d = slotAt(scope, s, s->defines, position, valuep, value_sz, dty, indp);
    d->returnedLength = rlenp;
    d->returnCode = rcodep;
    *defnp = reinterpret_cast<OCIDefine*>(d);
    return OCI_SUCCESS;
  });
}
