/*
 * Turns SQL text and SQLite results into what the OCI calls need. describeDeclaredType normalises
 * a declared column type and maps its base name and up to two integer arguments to a ColumnDesc,
 * falling back to 4000-byte text. Reader walks a statement's text, skipping blanks and comments;
 * parseAlterSession and transactionEnd use it to recognise the date-format ALTER SESSION statement
 * and the statements that end a transaction. sqliteFailure copies a failed call into a fixed
 * buffer, and raiseSqliteError maps it to an Oracle error by extended code, then primary code,
 * then message text.
 */
#include "external/oci/src/oci_sql.h"

#include "external/oci/src/oci_dates.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace oci {

namespace {

// The cast keeps bytes above 127 from reaching isspace as negative values.
bool isSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Upper-cases, drops leading and trailing blanks and turns each inner run of blanks into one
// space, so "  double   precision " becomes "DOUBLE PRECISION".
std::string upperTrimmed(const std::string& s) {
  std::string out;
  bool pendingBlank = false;
  for (char c : s) {
    if (isSpace(c)) {
      // A blank before any kept character is dropped; a trailing one is never written, since no
      // character follows to emit it.
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Reads the leading integer of an argument such as "30", "30 BYTE", "*".
bool argumentValue(const std::string& arg, long& value) {
  // "*" counts as precision 38, so NUMBER(*,2) is described as NUMBER(38,2).
  if (arg == "*") {
    value = 38;
    return true;
  }
  size_t i = 0;
  bool negative = false;
  if (i < arg.size() && (arg[i] == '-' || arg[i] == '+')) negative = arg[i++] == '-';
  size_t digits = i;
  long v = 0;
  while (i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i]))) {
    v = v * 10 + (arg[i] - '0');
    // The cap keeps v from overflowing; a larger argument fails, and the whole type falls back.
    if (v > 1000000) return false;
    ++i;
  }
  if (i == digits) return false;
  // Digits must end the argument or be followed by a blank: "30 BYTE" gives 30, "30X" fails.
  if (i < arg.size() && arg[i] != ' ') return false;
  value = negative ? -v : v;
  return true;
}

ColumnDesc text(ub2 type, long size) {
  ColumnDesc d;
  d.type = type;
  d.size = static_cast<ub2>(size);
  return d;
}

ColumnDesc numeric(sb2 precision, sb1 scale) {
  ColumnDesc d;
  d.type = SQLT_NUM;
  d.size = 22;
  d.precision = precision;
  d.scale = scale;
  return d;
}

ColumnDesc fallback() {
  return text(SQLT_CHR, 4000);
}

}  // namespace

ColumnDesc describeDeclaredType(const char* declared) {
  if (!declared) return fallback();
  std::string decl = upperTrimmed(declared);
  size_t open = decl.find('(');
  // Trimming again lets "VARCHAR2 (10)" have the base "VARCHAR2". Without '(' the whole
  // declaration is the base.
  std::string base = upperTrimmed(decl.substr(0, open));
  std::vector<long> args;
  if (open != std::string::npos) {
    size_t close = decl.find(')', open);
    if (close == std::string::npos) return fallback();
    // Text after the closing parenthesis is not read. "NUMBER(10, 2)" yields the arguments 10 and
    // 2.
    std::string inner = decl.substr(open + 1, close - open - 1);
    size_t start = 0;
    while (true) {
      size_t comma = inner.find(',', start);
      std::string arg = upperTrimmed(inner.substr(start, comma - start));
      long v = 0;
      if (!argumentValue(arg, v)) return fallback();
      args.push_back(v);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (args.size() > 2) return fallback();
  }
  const bool none = args.empty();
  const long a0 = none ? 0 : args[0];
  // One argument from 1 to 65535, so the size fits the 16-bit field text() casts it to.
  const bool sizeOk = !none && a0 >= 1 && a0 <= 65535 && args.size() == 1;

  if (base == "VARCHAR2" || base == "VARCHAR" || base == "NVARCHAR2")
    return none ? fallback() : sizeOk ? text(SQLT_CHR, a0) : fallback();
  if (base == "CHAR" || base == "NCHAR" || base == "CHARACTER")
    return none ? text(SQLT_AFC, 1) : sizeOk ? text(SQLT_AFC, a0) : fallback();
  if (base == "RAW") return sizeOk ? text(SQLT_BIN, a0) : fallback();
  if (base == "NUMBER" || base == "DECIMAL" || base == "NUMERIC" || base == "DEC") {
    if (none) return numeric(0, -127);
    // A single argument means scale 0: NUMBER(5) becomes precision 5, scale 0.
    long scale = args.size() == 2 ? args[1] : 0;
    if (a0 < 1 || a0 > 38 || scale < -84 || scale > 127) return fallback();
    return numeric(static_cast<sb2>(a0), static_cast<sb1>(scale));
  }
  if (base == "INTEGER" || base == "INT" || base == "SMALLINT") return none ? numeric(38, 0) : fallback();
  if (base == "FLOAT") {
    if (none) return numeric(126, -127);
    return args.size() == 1 && a0 >= 1 && a0 <= 126 ? numeric(static_cast<sb2>(a0), -127) : fallback();
  }
  if (base == "REAL" && none) return numeric(63, -127);
  if (base == "DOUBLE PRECISION" && none) return numeric(126, -127);
  if (base == "DATE" && none) return text(SQLT_DAT, 7);
  if ((base == "CLOB" || base == "NCLOB") && none) return text(SQLT_CLOB, 4000);
  if (base == "BLOB" && none) return text(SQLT_BLOB, 4000);
  if (base == "LONG" && none) return text(SQLT_LNG, 0);
  // Any base starting with TIMESTAMP matches, such as "TIMESTAMP WITH TIME ZONE"; a fractional
  // precision outside 0 to 9 is taken as 6.
  if (base.compare(0, 9, "TIMESTAMP") == 0) {
    ColumnDesc d = text(180, 11);
    d.scale = static_cast<sb1>(none ? 6 : (a0 >= 0 && a0 <= 9 ? a0 : 6));
    return d;
  }
  if (base == "BINARY_FLOAT" && none) return text(SQLT_IBFLOAT, 4);
  if (base == "BINARY_DOUBLE" && none) return text(101, 8);
  return fallback();
}

namespace {

// A small reader over the text of a statement.
struct Reader {
  // Holds a reference, so the Reader must not outlive the text; at is the offset of the next
  // unread character.
  const std::string& s;
  size_t at = 0;

  // Blanks and comments.
  void blanks() {
    for (;;) {
      while (at < s.size() && isSpace(s[at])) ++at;
      // A line comment stops before its newline, which the next pass skips as a blank; an unclosed
      // block comment runs to the end.
      if (s.compare(at, 2, "--") == 0) {
        at = s.find('\n', at);
        if (at == std::string::npos) at = s.size();
      } else if (s.compare(at, 2, "/*") == 0) {
        at = s.find("*/", at + 2);
        at = at == std::string::npos ? s.size() : at + 2;
      } else {
        return;
      }
    }
  }
  // w must be upper case, since only the text is upper-cased. "COMMITTED" does not match COMMIT,
  // as a letter, digit or underscore follows.
  bool word(const char* w) {
    blanks();
    size_t n = std::strlen(w);
    if (s.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::toupper(static_cast<unsigned char>(s[at + i])) != w[i]) return false;
    size_t end = at + n;
    if (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) return false;
    at = end;
    return true;
  }
  bool symbol(char c) {
    blanks();
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // A doubled quote stands for one: 'DD''MM' reads as DD'MM. An unclosed string returns false.
  bool quoted(std::string& out) {
    blanks();
    if (at >= s.size() || s[at] != '\'') return false;
    out.clear();
    for (++at; at < s.size(); ++at) {
      if (s[at] == '\'') {
        if (at + 1 < s.size() && s[at + 1] == '\'') {
          out += '\'';
          ++at;
          continue;
        }
        ++at;
        return true;
      }
      out += s[at];
    }
    return false;
  }
  // A name, bare (not the word TO) or in double quotes.
  bool name() {
    blanks();
    const size_t start = at;
    // A quoted name ends at the next double quote.
    if (at < s.size() && s[at] == '"') {
      const size_t close = s.find('"', at + 1);
      if (close == std::string::npos) return false;
      at = close + 1;
      return true;
    }
    // "ROLLBACK TRANSACTION TO s" leaves TO unread, so end() fails and the statement is no
    // transaction end.
    if (word("TO")) {
      at = start;
      return false;
    }
    while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '_' || s[at] == '$')) ++at;
    return at > start;
  }
  bool end() {
    // Any number of trailing semicolons, blanks and comments is allowed.
    while (symbol(';')) {
    }
    blanks();
    return at == s.size();
  }
};

}  // namespace

AlterSession parseAlterSession(const std::string& sql, std::string& dateFormat) {
  Reader r{sql};
  if (!r.word("ALTER") || !r.word("SESSION")) return AlterSession::NotAlterSession;
  // Only NLS_DATE_FORMAT is taken; any other option, or a missing '=', is BadOption.
  if (!r.word("SET") || !r.word("NLS_DATE_FORMAT") || !r.symbol('=')) return AlterSession::BadOption;
  std::string value;
  if (!r.quoted(value) || !r.end()) return AlterSession::BadOption;
  if (!isValidDateFormat(value)) return AlterSession::BadFormat;
  // dateFormat is written only when the value is a valid format.
  dateFormat = value;
  return AlterSession::DateFormat;
}

TransactionEnd transactionEnd(const std::string& sql) noexcept {
  Reader r{sql};
  TransactionEnd end;
  if (r.word("COMMIT") || r.word("END"))
    end = TransactionEnd::Commit;
  else if (r.word("ROLLBACK"))
    end = TransactionEnd::Rollback;
  else
    return TransactionEnd::None;
  // The name is optional; a failed name() leaves the position where it was.
  if (r.word("TRANSACTION")) r.name();
  // What is left, as the TO of a partial rollback, makes it no end.
  return r.end() ? end : TransactionEnd::None;
}

SqliteFailure sqliteFailure(sqlite3* db, int rc) {
  SqliteFailure failure;
  failure.rc = rc;
  // Without a connection, rc itself stands as the extended code and the text comes from
  // sqlite3_errstr. snprintf cuts the message to fit the buffer.
  failure.extended = db ? sqlite3_extended_errcode(db) : rc;
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  std::snprintf(failure.message, sizeof failure.message, "%s", message ? message : "");
  return failure;
}

void raiseSqliteError(Diagnostics& diag, sqlite3* db, int rc) {
  raiseSqliteError(diag, sqliteFailure(db, rc));
}

void raiseSqliteError(Diagnostics& diag, const SqliteFailure& failure) {
  const int rc = failure.rc;
  const int extended = failure.extended;
  const std::string detail = failure.message;
  auto has = [&](const char* what) { return detail.find(what) != std::string::npos; };
  // Extended constraint codes are tried first, being more specific than their primary code
  // SQLITE_CONSTRAINT.
  switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return diag.raise(ora::kUniqueConstraint, detail);
    case SQLITE_CONSTRAINT_NOTNULL:
      return diag.raise(ora::kCannotInsertNull, detail);
    case SQLITE_CONSTRAINT_CHECK:
      return diag.raise(ora::kCheckConstraint, detail);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return diag.raise(ora::kParentKey, detail);
    default:
      break;
  }
  // The low byte of an extended code is its primary code, so SQLITE_BUSY_SNAPSHOT, for one, still
  // maps to kResourceBusy.
  switch (rc & 0xff) {
    case SQLITE_NOMEM:
      return diag.raise(ora::kOutOfMemory, detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return diag.raise(ora::kResourceBusy, detail);
    case SQLITE_READONLY:
      return diag.raise(ora::kReadOnly, detail);
    case SQLITE_ERROR:
      // SQLITE_ERROR covers many faults, so the message text picks the closer Oracle error.
      if (has("no such table")) return diag.raise(ora::kNoSuchTable, detail);
      if (has("no such column")) return diag.raise(ora::kInvalidIdentifier, detail);
      if (has("already exists")) return diag.raise(ora::kNameInUse, detail);
      return diag.raise(ora::kInvalidSql, detail);
    default:
      break;
  }
  // Every other code, such as a constraint code not listed, is reported with its extended number.
  diag.raise(ora::kInternal, "sqlite " + std::to_string(extended) + ": " + detail);
}

}  // namespace oci
