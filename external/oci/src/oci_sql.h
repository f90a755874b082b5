// What the stand-in reads of SQL: declared column types, the one ALTER
// SESSION statement it runs itself, the statements that end a transaction,
// and SQLite errors as Oracle errors.
#pragma once

#include "external/oci/src/oci_objects.h"

#include <string>

namespace oci {

// Description of a column from its declared type. Recognised (any case):
// VARCHAR2(n), VARCHAR(n), NVARCHAR2(n), CHAR(n), NCHAR(n), NUMBER,
// NUMBER(p), NUMBER(p,s), DECIMAL/NUMERIC like NUMBER, INTEGER/INT/SMALLINT
// (NUMBER(38)), FLOAT, FLOAT(b), REAL (FLOAT(63)), DOUBLE PRECISION
// (FLOAT(126)), DATE, RAW(n), CLOB, NCLOB, BLOB, LONG, TIMESTAMP[(f)],
// BINARY_FLOAT, BINARY_DOUBLE. Anything else, and an expression without a
// declared type, is described as VARCHAR2(4000).
ColumnDesc describeDeclaredType(const char* declared);

// Outcome of reading a statement as "ALTER SESSION SET name = 'value'".
enum class AlterSession { NotAlterSession, DateFormat, BadOption, BadFormat };
AlterSession parseAlterSession(const std::string& sql, std::string& dateFormat);

// A statement that ends the transaction: COMMIT or END, or ROLLBACK without
// TO, each with an optional TRANSACTION [name].
enum class TransactionEnd { None, Commit, Rollback };
TransactionEnd transactionEnd(const std::string& sql) noexcept;

// A failed SQLite call as the connection reported it, copied without
// allocating, so that the connection can be cleaned up before the error
// text is built (which may fail for want of memory).
struct SqliteFailure {
  int rc;
  int extended;
  char message[256];
};
SqliteFailure sqliteFailure(sqlite3* db, int rc);

// Records the Oracle error for a failed SQLite call on `db`.
void raiseSqliteError(Diagnostics& diag, sqlite3* db, int rc);
void raiseSqliteError(Diagnostics& diag, const SqliteFailure& failure);

}  // namespace oci
