// Handles and descriptors of the call interface, their registry and the
// per-environment lock that every call takes.
#pragma once

#include "external/oci/oci.h"
#include "external/oci/src/oci_dates.h"
#include "external/oci/src/sha256.h"

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace oci {

constexpr uint32_t kMagic = 0x4F43494Bu;
constexpr uint32_t kDeadMagic = 0xDEADBEEFu;

// Error records of an error handle or an environment.
struct Diagnostics {
  struct Record {
    sb4 code;
    std::string text;  // "ORA-nnnnn: ...\n"
  };
  std::vector<Record> records;
  // A record could not be stored for want of memory: it reads as ORA-04030.
  bool memoryLost = false;

  void clear() {
    records.clear();
    memoryLost = false;
  }
  // Replaces the records by one with the standard text of `code`, followed
  // by " (detail)" when a detail is given.
  void raise(sb4 code, const std::string& detail = std::string()) noexcept;
  // The standard text of ORA-21560 for argument `position` (1-based).
  void badArgument(int position) noexcept;
  // Error record `number` (from 1): its code and text, false when there is none.
  bool record(ub4 number, sb4& code, const char*& text, size_t& size) const;
};

struct Env;

struct Obj {
  Obj(ub4 kind, Env* env) : kind(kind), env(env) {}
  virtual ~Obj() { magic = kDeadMagic; }
  Obj(const Obj&) = delete;
  Obj& operator=(const Obj&) = delete;

  uint32_t magic = kMagic;
  ub4 kind;
  Env* env;
};

// The lock of an environment; it outlives the environment while a call waits
// for it. Objects are created and freed only with the lock held.
struct EnvCore {
  std::mutex mutex;
  bool alive = true;  // false once the environment is freed
};

struct Env : Obj {
  static constexpr ub4 kKind = OCI_HTYPE_ENV;
  Env() : Obj(kKind, this), core(std::make_shared<EnvCore>()) {}
  std::shared_ptr<EnvCore> core;
  Diagnostics diag;
  std::unordered_set<Obj*> members;  // live objects of this environment
};

struct Error : Obj {
  static constexpr ub4 kKind = OCI_HTYPE_ERROR;
  explicit Error(Env* e) : Obj(kKind, e) {}
  Diagnostics diag;
};

struct Server : Obj {
  static constexpr ub4 kKind = OCI_HTYPE_SERVER;
  explicit Server(Env* e) : Obj(kKind, e) {}
  sqlite3* db = nullptr;
  // Compiled with the connection, so that ending a failed statement's
  // transaction, or undoing one statement inside the host's transaction,
  // needs no memory: ROLLBACK, and the savepoint that each statement that
  // writes inside the host's transaction runs under.
  sqlite3_stmt* rollback = nullptr;
  sqlite3_stmt* savepoint = nullptr;
  sqlite3_stmt* release = nullptr;
  sqlite3_stmt* rollbackTo = nullptr;
  // SQLite rolled back the host's transaction by itself after a statement
  // failed: every statement is refused until the host ends the transaction.
  bool transactionLost = false;
};

struct Session;

struct TempLob {
  Session* owner = nullptr;
  std::vector<uint8_t> bytes;
  bool freed = false;
};

struct Session : Obj {
  static constexpr ub4 kKind = OCI_HTYPE_SESSION;
  explicit Session(Env* e) : Obj(kKind, e) {}
  std::string user;
  bool hasUser = false;
  Sha256::Digest passwordHash{};
  bool hasPassword = false;
  bool begun = false;
  Server* server = nullptr;
  std::string dateFormat;
  std::vector<std::shared_ptr<TempLob>> temps;
};

struct SvcCtx : Obj {
  static constexpr ub4 kKind = OCI_HTYPE_SVCCTX;
  explicit SvcCtx(Env* e) : Obj(kKind, e) {}
  Server* server = nullptr;
  Session* session = nullptr;
};

struct LobLocator : Obj {
  static constexpr ub4 kKind = OCI_DTYPE_LOB;
  explicit LobLocator(Env* e) : Obj(kKind, e) {}
  std::shared_ptr<TempLob> temp;                        // a temporary LOB
  std::shared_ptr<const std::vector<uint8_t>> fetched;  // a value fetched from a row
  bool open = false;
};

// Description of one select-list column.
struct ColumnDesc {
  std::string name;
  ub2 type = SQLT_CHR;
  ub2 size = 0;
  sb2 precision = 0;
  sb1 scale = 0;
  ub1 nullable = 1;
};

struct Stmt;

// One bound or defined value of a statement: where a bind reads it or a
// define writes it.
struct ValueSlot : Obj {
  ValueSlot(ub4 kind, Env* e, Stmt* s) : Obj(kind, e), stmt(s) {}
  Stmt* stmt;
  ub4 position = 0;
  void* value = nullptr;
  sb4 valueSize = 0;
  ub2 type = 0;
  sb2* indicator = nullptr;
};

struct Bind : ValueSlot {
  static constexpr ub4 kKind = OCI_HTYPE_BIND;
  Bind(Env* e, Stmt* s) : ValueSlot(kKind, e, s) {}
  ub2* length = nullptr;
};

struct Define : ValueSlot {
  static constexpr ub4 kKind = OCI_HTYPE_DEFINE;
  Define(Env* e, Stmt* s) : ValueSlot(kKind, e, s) {}
  ub2* returnedLength = nullptr;
  ub2* returnCode = nullptr;
};

struct Param : Obj {
  static constexpr ub4 kKind = OCI_DTYPE_PARAM;
  Param(Env* e, Stmt* s) : Obj(kKind, e), stmt(s) {}
  Stmt* stmt;
  ColumnDesc desc;
};

struct Stmt : Obj {
  static constexpr ub4 kKind = OCI_HTYPE_STMT;
  explicit Stmt(Env* e) : Obj(kKind, e) {}

  enum class Cursor { None, BeforeFirst, OnRow, AfterLast };

  std::string sql;
  bool prepared = false;
  sqlite3_stmt* compiled = nullptr;
  Server* server = nullptr;  // owner of `compiled`
  bool executed = false;
  bool isQuery = false;
  Cursor cursor = Cursor::None;
  DateFormat dateFormat;  // of the session that executed the statement
  std::vector<ColumnDesc> columns;
  // Room for the text of one fetched value built by the fetch itself.
  char numberText[40];
  std::string scratch;
  std::map<ub4, Bind*> binds;
  std::map<ub4, Define*> defines;
  std::map<ub4, Param*> params;
};

// Process-wide set of live objects and the counts the test controls read.
namespace registry {
void add(Obj* o);
void remove(Obj* o);
// True when `p` is a live object of `kind`; the caller holds no env lock.
bool isLive(const void* p, ub4 kind);
std::mutex& mutex();
bool liveLocked(const void* p);  // with mutex() held
void countTempLob(int delta);
void counts(int32_t* handles, int32_t* descriptors, int32_t* tempLobs);
}  // namespace registry

// Creates an object owned by `env` and registers it.
template <class T, class... A>
T* create(Env* env, A&&... args) {
  std::unique_ptr<T> o(new T(env, std::forward<A>(args)...));
  env->members.insert(o.get());
  try {
    registry::add(o.get());
  } catch (...) {
    env->members.erase(o.get());
    throw;
  }
  return o.release();
}

// Frees an object and everything it owns; the env lock is held.
void destroy(Obj* o);
void destroyEnv(Env* env);
// Closes a server's database after finalizing the statements compiled on it
// and ending the sessions that use it.
void detachServer(Server* server);
// Rolls back the open transaction of a server's database, without
// allocating unless the schema changed since the ROLLBACK was compiled.
void rollBack(Server* server);
// Runs one of the server's statements compiled at attach; SQLITE_OK or
// SQLite's error.
int runCompiled(sqlite3_stmt* statement);
// Ends a session and frees its temporary LOBs.
void endSession(Session* session);
// Frees one temporary LOB.
void releaseTempLob(const std::shared_ptr<TempLob>& lob);
// Drops a statement's compiled form and cursor.
void finalizeStmt(Stmt* stmt);
void dropParams(Stmt* stmt);
void dropBindsAndDefines(Stmt* stmt);

// Holds the lock of one environment for the length of one call.
class Scope {
 public:
  // Locks the environment of `handle` when it is a live object of `kind`.
  bool enter(const void* handle, ub4 kind);
  Obj* object() const { return object_; }
  Env* env() const { return env_; }
  // Another live object of the locked environment, or null.
  template <class T>
  T* member(const void* p) const {
    return static_cast<T*>(memberOf(p, T::kKind));
  }
  Obj* memberOf(const void* p, ub4 kind) const;

 private:
  std::shared_ptr<EnvCore> core_;
  std::unique_lock<std::mutex> lock_;
  Obj* object_ = nullptr;
  Env* env_ = nullptr;
};

// Injected failures of the test controls.
namespace faults {
bool isKnown(const char* name);
bool arm(const char* name, uint32_t n);
void disarmAll();
// Counts a call of `name`; true when this call must fail.
bool trip(const char* name);
}  // namespace faults

// Accepted login of the test controls.
namespace login {
bool set(const char* user, const char* password);
Sha256::Digest hashPassword(const void* password, size_t size);
bool accepts(const std::string& user, const Sha256::Digest& passwordHash);
}  // namespace login

// Oracle error codes used by the stand-in.
namespace ora {
constexpr sb4 kUniqueConstraint = 1;
constexpr sb4 kResourceBusy = 54;
constexpr sb4 kInternal = 600;
constexpr sb4 kInvalidSql = 900;
constexpr sb4 kInvalidIdentifier = 904;
constexpr sb4 kInvalidCharacter = 911;
constexpr sb4 kInconsistentTypes = 932;
constexpr sb4 kNotProperlyEnded = 933;
constexpr sb4 kNoSuchTable = 942;
constexpr sb4 kNameInUse = 955;
constexpr sb4 kFetchOutOfSequence = 1002;
constexpr sb4 kNotInSelectList = 1007;
constexpr sb4 kNotAllBound = 1008;
constexpr sb4 kNotLoggedOn = 1012;
constexpr sb4 kLogonDenied = 1017;
constexpr sb4 kIllegalVariable = 1036;
constexpr sb4 kCannotInsertNull = 1400;
constexpr sb4 kNoDataFound = 1403;
constexpr sb4 kFetchedNull = 1405;
constexpr sb4 kTruncated = 1406;
constexpr sb4 kDateFormat = 1821;
constexpr sb4 kDateLiteral = 1861;
constexpr sb4 kAlterSessionOption = 2248;
constexpr sb4 kCheckConstraint = 2290;
constexpr sb4 kTransactionRolledBack = 2091;
constexpr sb4 kParentKey = 2291;
constexpr sb4 kEndOfChannel = 3113;
constexpr sb4 kNotConnected = 3114;
constexpr sb4 kOutOfMemory = 4030;
constexpr sb4 kConnectIdentifier = 12154;
constexpr sb4 kReadOnly = 16000;
constexpr sb4 kBadArgument = 21560;
constexpr sb4 kInvalidLocator = 22275;
constexpr sb4 kLobNotOpen = 22289;
constexpr sb4 kLobAlreadyOpen = 22293;
constexpr sb4 kLobNotLocked = 22920;
constexpr sb4 kNoLobValue = 22922;
constexpr sb4 kAlreadyAttached = 24309;
constexpr sb4 kAlreadyAuthenticated = 24313;
constexpr sb4 kIllegalAttribute = 24315;
constexpr sb4 kZeroIterations = 24333;
constexpr sb4 kNoDescriptor = 24334;
constexpr sb4 kNotPrepared = 24337;
constexpr sb4 kNotExecuted = 24338;
constexpr sb4 kDefineNotDone = 24374;
constexpr sb4 kLobParameter = 24801;
constexpr sb4 kMustRollBack = 25402;
}  // namespace ora

}  // namespace oci
