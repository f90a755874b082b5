#include "external/oci/src/oci_objects.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace oci {

namespace {

const char* standardText(sb4 code) {
  switch (code) {
    case ora::kUniqueConstraint:
      return "unique constraint violated";
    case ora::kResourceBusy:
      return "resource busy and acquire with NOWAIT specified or timeout expired";
    case ora::kInternal:
      return "internal error code";
    case ora::kInvalidSql:
      return "invalid SQL statement";
    case ora::kInvalidIdentifier:
      return "invalid identifier";
    case ora::kInvalidCharacter:
      return "invalid character";
    case ora::kInconsistentTypes:
      return "inconsistent datatypes";
    case ora::kNotProperlyEnded:
      return "SQL command not properly ended";
    case ora::kNoSuchTable:
      return "table or view does not exist";
    case ora::kNameInUse:
      return "name is already used by an existing object";
    case ora::kFetchOutOfSequence:
      return "fetch out of sequence";
    case ora::kNotInSelectList:
      return "variable not in select list";
    case ora::kNotAllBound:
      return "not all variables bound";
    case ora::kNotLoggedOn:
      return "not logged on";
    case ora::kLogonDenied:
      return "invalid username/password; logon denied";
    case ora::kIllegalVariable:
      return "illegal variable name/number";
    case ora::kCannotInsertNull:
      return "cannot insert NULL";
    case ora::kNoDataFound:
      return "no data found";
    case ora::kFetchedNull:
      return "fetched column value is NULL";
    case ora::kTruncated:
      return "fetched column value was truncated";
    case ora::kDateFormat:
      return "date format not recognized";
    case ora::kDateLiteral:
      return "literal does not match format string";
    case ora::kAlterSessionOption:
      return "invalid option for ALTER SESSION";
    case ora::kCheckConstraint:
      return "check constraint violated";
    case ora::kTransactionRolledBack:
      return "transaction rolled back";
    case ora::kParentKey:
      return "integrity constraint violated - parent key not found";
    case ora::kEndOfChannel:
      return "end-of-file on communication channel";
    case ora::kNotConnected:
      return "not connected to ORACLE";
    case ora::kOutOfMemory:
      return "out of process memory";
    case ora::kConnectIdentifier:
      return "TNS:could not resolve the connect identifier specified";
    case ora::kReadOnly:
      return "database open for read-only access";
    case ora::kInvalidLocator:
      return "invalid LOB locator specified";
    case ora::kLobNotOpen:
      return "cannot perform operation on an unopened file or LOB";
    case ora::kLobAlreadyOpen:
      return "LOB already opened";
    case ora::kLobNotLocked:
      return "row containing the LOB value is not locked";
    case ora::kNoLobValue:
      return "nonexistent LOB value";
    case ora::kAlreadyAttached:
      return "already connected to a server";
    case ora::kAlreadyAuthenticated:
      return "user already authenticated";
    case ora::kIllegalAttribute:
      return "illegal attribute type";
    case ora::kZeroIterations:
      return "zero iteration count";
    case ora::kNoDescriptor:
      return "no descriptor for this position";
    case ora::kNotPrepared:
      return "statement handle not prepared";
    case ora::kNotExecuted:
      return "statement handle not executed";
    case ora::kDefineNotDone:
      return "define not done before fetch or execute and fetch";
    case ora::kLobParameter:
      return "illegal parameter value in OCI lob function";
    case ora::kMustRollBack:
      return "transaction must roll back";
    default:
      return "unspecified error";
  }
}

std::string prefix(sb4 code) {
  char head[16];
  std::snprintf(head, sizeof head, "ORA-%05d: ", static_cast<int>(code));
  return head;
}

// --- registry --------------------------------------------------------------

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

std::unordered_set<const Obj*>& liveSet() {
  static std::unordered_set<const Obj*> s;
  return s;
}

std::atomic<int32_t> gHandles{0};
std::atomic<int32_t> gDescriptors{0};
std::atomic<int32_t> gTempLobs{0};

bool isDescriptor(ub4 kind) {
  return kind == OCI_DTYPE_LOB || kind == OCI_DTYPE_PARAM;
}

}  // namespace

void Diagnostics::raise(sb4 code, const std::string& detail) noexcept {
  clear();
  try {
    std::string text = prefix(code) + standardText(code);
    if (!detail.empty()) text += " (" + detail + ")";
    text += "\n";
    records.push_back(Record{code, std::move(text)});
  } catch (...) {
    memoryLost = true;
  }
}

void Diagnostics::badArgument(int position) noexcept {
  char text[96];
  std::snprintf(text, sizeof text, "argument %d is null, invalid, or out of range", position);
  clear();
  try {
    records.push_back(Record{ora::kBadArgument, prefix(ora::kBadArgument) + text + "\n"});
  } catch (...) {
    memoryLost = true;
  }
}

bool Diagnostics::record(ub4 number, sb4& code, const char*& text, size_t& size) const {
  if (memoryLost) {
    static const char kLost[] = "ORA-04030: out of process memory\n";
    if (number != 1) return false;
    code = ora::kOutOfMemory;
    text = kLost;
    size = sizeof kLost - 1;
    return true;
  }
  if (number < 1 || number > records.size()) return false;
  const Record& r = records[number - 1];
  code = r.code;
  text = r.text.data();
  size = r.text.size();
  return true;
}

namespace registry {

void add(Obj* o) {
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    liveSet().insert(o);
  }
  (isDescriptor(o->kind) ? gDescriptors : gHandles).fetch_add(1);
}

void remove(Obj* o) {
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    liveSet().erase(o);
  }
  (isDescriptor(o->kind) ? gDescriptors : gHandles).fetch_sub(1);
}

std::mutex& mutex() {
  return registryMutex();
}

bool liveLocked(const void* p) {
  return liveSet().count(static_cast<const Obj*>(p)) != 0;
}

bool isLive(const void* p, ub4 kind) {
  std::lock_guard<std::mutex> lock(registryMutex());
  if (!p || !liveLocked(p)) return false;
  const Obj* o = static_cast<const Obj*>(p);
  return o->magic == kMagic && o->kind == kind;
}

void countTempLob(int delta) {
  gTempLobs.fetch_add(delta);
}

void counts(int32_t* handles, int32_t* descriptors, int32_t* tempLobs) {
  if (handles) *handles = gHandles.load();
  if (descriptors) *descriptors = gDescriptors.load();
  if (tempLobs) *tempLobs = gTempLobs.load();
}

}  // namespace registry

// --- scope -----------------------------------------------------------------

bool Scope::enter(const void* handle, ub4 kind) {
  if (!handle) return false;
  const Obj* o = static_cast<const Obj*>(handle);
  std::shared_ptr<EnvCore> core;
  Env* env = nullptr;
  {
    std::lock_guard<std::mutex> lock(registry::mutex());
    if (!registry::liveLocked(handle) || o->magic != kMagic || o->kind != kind) return false;
    env = o->env;
    core = env->core;
  }
  std::unique_lock<std::mutex> envLock(core->mutex);
  // The object, or its whole environment, may have been freed while this
  // call waited for the lock; both happen only with the lock held.
  if (!core->alive) return false;
  if (o != env && env->members.count(const_cast<Obj*>(o)) == 0) return false;
  if (o->magic != kMagic || o->kind != kind) return false;
  core_ = std::move(core);
  lock_ = std::move(envLock);
  object_ = const_cast<Obj*>(o);
  env_ = env;
  return true;
}

Obj* Scope::memberOf(const void* p, ub4 kind) const {
  if (!p || !env_) return nullptr;
  // The members change only under the environment's lock, which this scope holds.
  Obj* o = const_cast<Obj*>(static_cast<const Obj*>(p));
  if (env_->members.count(o) == 0) return nullptr;
  if (o->magic != kMagic || o->kind != kind) return nullptr;
  return o;
}

// --- lifetimes -------------------------------------------------------------

void releaseTempLob(const std::shared_ptr<TempLob>& lob) {
  if (!lob || lob->freed) return;
  lob->freed = true;
  std::vector<uint8_t>().swap(lob->bytes);
  if (Session* s = lob->owner) {
    auto& v = s->temps;
    v.erase(std::remove(v.begin(), v.end(), lob), v.end());
  }
  lob->owner = nullptr;
  registry::countTempLob(-1);
}

void endSession(Session* session) {
  std::vector<std::shared_ptr<TempLob>> temps;
  temps.swap(session->temps);
  for (auto& t : temps) {
    t->owner = nullptr;
    releaseTempLob(t);
  }
  session->begun = false;
  session->server = nullptr;
}

void finalizeStmt(Stmt* stmt) {
  if (stmt->compiled) sqlite3_finalize(stmt->compiled);
  stmt->compiled = nullptr;
  stmt->server = nullptr;
  if (stmt->cursor != Stmt::Cursor::None) stmt->cursor = Stmt::Cursor::AfterLast;
}

void detachServer(Server* server) {
  Env* env = server->env;
  for (Obj* o : env->members) {
    if (o->kind == OCI_HTYPE_STMT) {
      Stmt* s = static_cast<Stmt*>(o);
      if (s->server == server) finalizeStmt(s);
    } else if (o->kind == OCI_HTYPE_SESSION) {
      Session* s = static_cast<Session*>(o);
      if (s->server == server) endSession(s);
    }
  }
  for (sqlite3_stmt** compiled : {&server->rollback, &server->savepoint, &server->release, &server->rollbackTo}) {
    sqlite3_finalize(*compiled);
    *compiled = nullptr;
  }
  if (server->db) sqlite3_close_v2(server->db);
  server->db = nullptr;
  server->transactionLost = false;
}

int runCompiled(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void rollBack(Server* server) {
  // A change of the schema makes SQLite compile the statement again, which
  // may fail: its own ROLLBACK then.
  if (runCompiled(server->rollback) != SQLITE_OK && !sqlite3_get_autocommit(server->db))
    sqlite3_exec(server->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void dropParams(Stmt* stmt) {
  std::map<ub4, Param*> params;
  params.swap(stmt->params);
  for (auto& p : params) destroy(p.second);
}

void dropBindsAndDefines(Stmt* stmt) {
  std::map<ub4, Bind*> binds;
  binds.swap(stmt->binds);
  for (auto& b : binds) destroy(b.second);
  std::map<ub4, Define*> defines;
  defines.swap(stmt->defines);
  for (auto& d : defines) destroy(d.second);
}

void destroy(Obj* o) {
  Env* env = o->env;
  switch (o->kind) {
    case OCI_HTYPE_STMT: {
      Stmt* s = static_cast<Stmt*>(o);
      finalizeStmt(s);
      dropParams(s);
      dropBindsAndDefines(s);
      break;
    }
    case OCI_HTYPE_SERVER:
      detachServer(static_cast<Server*>(o));
      for (Obj* m : env->members)
        if (m->kind == OCI_HTYPE_SVCCTX && static_cast<SvcCtx*>(m)->server == o)
          static_cast<SvcCtx*>(m)->server = nullptr;
      break;
    case OCI_HTYPE_SESSION:
      endSession(static_cast<Session*>(o));
      for (Obj* m : env->members)
        if (m->kind == OCI_HTYPE_SVCCTX && static_cast<SvcCtx*>(m)->session == o)
          static_cast<SvcCtx*>(m)->session = nullptr;
      break;
    case OCI_HTYPE_BIND: {
      Bind* b = static_cast<Bind*>(o);
      auto it = b->stmt->binds.find(b->position);
      if (it != b->stmt->binds.end() && it->second == b) b->stmt->binds.erase(it);
      break;
    }
    case OCI_HTYPE_DEFINE: {
      Define* d = static_cast<Define*>(o);
      auto it = d->stmt->defines.find(d->position);
      if (it != d->stmt->defines.end() && it->second == d) d->stmt->defines.erase(it);
      break;
    }
    case OCI_DTYPE_PARAM: {
      Param* p = static_cast<Param*>(o);
      for (auto it = p->stmt->params.begin(); it != p->stmt->params.end(); ++it)
        if (it->second == p) {
          p->stmt->params.erase(it);
          break;
        }
      break;
    }
    default:
      break;
  }
  env->members.erase(o);
  registry::remove(o);
  delete o;
}

void destroyEnv(Env* env) {
  // Statements first (they hold compiled forms of the servers' databases),
  // then sessions (temporary LOBs), then everything else.
  // Without allocating: a free must not fail for want of memory.
  const ub4 order[] = {OCI_HTYPE_STMT, OCI_HTYPE_SESSION, OCI_HTYPE_SERVER, 0};
  for (ub4 kind : order) {
    for (;;) {
      auto it = std::find_if(env->members.begin(), env->members.end(),
                             [kind](const Obj* o) { return kind == 0 || o->kind == kind; });
      if (it == env->members.end()) break;
      destroy(*it);
    }
  }
  registry::remove(env);
  env->core->alive = false;
  delete env;
}

}  // namespace oci
