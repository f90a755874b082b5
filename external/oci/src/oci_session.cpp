// Attaching a database file, sessions and commit.
#include "external/oci/src/oci_call.h"
#include "external/oci/src/oci_dates.h"
#include "external/oci/src/oci_sql.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace oci;

namespace {

constexpr sb4 kMaxDatabaseName = 4096;
// How long a session waits for a lock that another session holds; sessions
// hold the write lock only for the length of one statement.
constexpr int kBusyTimeoutMs = 120000;

// Runs one statement of the connect, repeated while SQLite answers busy
// until the busy timeout has passed: some locks are refused at once without
// the busy handler, among them the one that switching the journal mode needs
// while other connections read the file.
int execWithinBusyTimeout(sqlite3* db, const char* sql) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Opens the database file in write-ahead logging mode (readers and the one
// writer do not block each other) and gives it the one-row table dual (a
// temporary table of this connection, so the file is not changed). The
// server's ROLLBACK and savepoint statements are compiled here, before any
// statement can need them.
sqlite3* openDatabase(const std::string& name, Diagnostics& diag, Server* server) {
  sqlite3* db = nullptr;
  const struct {
    const char* sql;
    sqlite3_stmt** compiled;
  } compiledAtAttach[] = {
      {"ROLLBACK", &server->rollback},
      // The savepoint of one statement inside the host's transaction.
      {"SAVEPOINT oci_statement", &server->savepoint},
      {"RELEASE oci_statement", &server->release},
      {"ROLLBACK TO oci_statement", &server->rollbackTo},
  };
  // The connection is only used under its environment's lock: SQLite's own
  // connection lock is not needed.
  int rc =
      sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (rc == SQLITE_OK) rc = execWithinBusyTimeout(db, "SELECT count(*) FROM sqlite_master");
  // A file that cannot change its mode (in memory, read-only) keeps it.
  if (rc == SQLITE_OK) {
    rc = execWithinBusyTimeout(db, "PRAGMA journal_mode=WAL");
    if (rc == SQLITE_READONLY) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db,
                      "CREATE TEMP TABLE dual (dummy VARCHAR2(1));"
                      "INSERT INTO temp.dual VALUES ('X');",
                      nullptr, nullptr, nullptr);
  for (const auto& statement : compiledAtAttach) {
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, statement.sql, -1, statement.compiled, nullptr);
  }
  if (rc != SQLITE_OK) {
    // The connection closes before the error text is built, which may fail.
    const SqliteFailure failure = sqliteFailure(db, rc);
    for (const auto& statement : compiledAtAttach) {
      sqlite3_finalize(*statement.compiled);
      *statement.compiled = nullptr;
    }
    sqlite3_close_v2(db);
    // Want of memory is not a fault of the name.
    diag.raise((rc & 0xff) == SQLITE_NOMEM ? ora::kOutOfMemory : ora::kConnectIdentifier, failure.message);
    return nullptr;
  }
  return db;
}

}  // namespace

OCI_EXPORT sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len, ub4 mode) {
  return callWithError("OCIServerAttach", srvhp, OCI_HTYPE_SERVER, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    Server* server = static_cast<Server*>(scope.object());
    if (mode != OCI_DEFAULT) {
      diag.badArgument(5);
      return OCI_ERROR;
    }
    if (server->db) {
      diag.raise(ora::kAlreadyAttached);
      return OCI_ERROR;
    }
    if (!dblink || dblink_len <= 0 || dblink_len > kMaxDatabaseName) {
      diag.raise(ora::kConnectIdentifier);
      return OCI_ERROR;
    }
    std::string name(reinterpret_cast<const char*>(dblink), static_cast<size_t>(dblink_len));
    if (name.find('\0') != std::string::npos) {
      diag.raise(ora::kConnectIdentifier);
      return OCI_ERROR;
    }
    server->db = openDatabase(name, diag, server);
    return server->db ? OCI_SUCCESS : OCI_ERROR;
  });
}

OCI_EXPORT sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode) {
  return callWithError("OCIServerDetach", srvhp, OCI_HTYPE_SERVER, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    Server* server = static_cast<Server*>(scope.object());
    if (mode != OCI_DEFAULT) {
      diag.badArgument(3);
      return OCI_ERROR;
    }
    if (!server->db) {
      diag.raise(ora::kNotConnected);
      return OCI_ERROR;
    }
    detachServer(server);
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode) {
  return callWithError("OCISessionBegin", svchp, OCI_HTYPE_SVCCTX, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    SvcCtx* svc = static_cast<SvcCtx*>(scope.object());
    Session* session = scope.member<Session>(usrhp);
    if (!session) {
      diag.badArgument(3);
      return OCI_INVALID_HANDLE;
    }
    if (credt != OCI_CRED_RDBMS) {
      diag.badArgument(4);
      return OCI_ERROR;
    }
    if (mode != OCI_DEFAULT) {
      diag.badArgument(5);
      return OCI_ERROR;
    }
    if (!svc->server || !svc->server->db) {
      diag.raise(ora::kNotConnected);
      return OCI_ERROR;
    }
    if (session->begun) {
      diag.raise(ora::kAlreadyAuthenticated);
      return OCI_ERROR;
    }
    if (!session->hasUser || !session->hasPassword || !login::accepts(session->user, session->passwordHash)) {
      diag.raise(ora::kLogonDenied);
      return OCI_ERROR;
    }
    session->begun = true;
    session->server = svc->server;
    session->dateFormat = kDefaultDateFormat;
    svc->session = session;
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode) {
  return callWithError("OCISessionEnd", svchp, OCI_HTYPE_SVCCTX, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    SvcCtx* svc = static_cast<SvcCtx*>(scope.object());
    Session* session = usrhp ? scope.member<Session>(usrhp) : svc->session;
    if (usrhp && !session) {
      diag.badArgument(3);
      return OCI_INVALID_HANDLE;
    }
    if (mode != OCI_DEFAULT) {
      diag.badArgument(4);
      return OCI_ERROR;
    }
    if (!session || !session->begun) {
      diag.raise(ora::kNotLoggedOn);
      return OCI_ERROR;
    }
    endSession(session);
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  return callWithError("OCITransCommit", svchp, OCI_HTYPE_SVCCTX, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    if (flags != OCI_DEFAULT) {
      diag.badArgument(3);
      return OCI_ERROR;
    }
    // Every statement was committed when it ran.
    return connected(static_cast<SvcCtx*>(scope.object()), diag) ? OCI_SUCCESS : OCI_ERROR;
  });
}
