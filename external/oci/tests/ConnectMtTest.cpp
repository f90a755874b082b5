// Sessions connecting to a database file in rollback-journal mode, which the
// connect switches to write-ahead logging while others use the file.
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "external/oci/tests/oci_fixture.h"

namespace ocitest {
namespace {

constexpr int kRounds = 40;
constexpr int kThreads = 8;

// A new database file in rollback-journal mode holding one table of one row.
void CreateRollbackJournalFile(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path + suffix).c_str());
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db,
                                    "PRAGMA synchronous=OFF;"
                                    "PRAGMA journal_mode=DELETE;"
                                    "CREATE TABLE t (a NUMBER);"
                                    "INSERT INTO t VALUES (7);",
                                    nullptr, nullptr, nullptr));
  sqlite3_close(db);
}

// One session's handles, allocated ahead so that the connects start together.
struct StSession {
  StSession() {
    ok = OCIEnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0) == OCI_SUCCESS &&
         OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr) == OCI_SUCCESS &&
         OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr) == OCI_SUCCESS &&
         OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr) == OCI_SUCCESS &&
         OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr) == OCI_SUCCESS &&
         OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("scott"), 5, OCI_ATTR_USERNAME, err) == OCI_SUCCESS &&
         OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("tiger"), 5, OCI_ATTR_PASSWORD, err) == OCI_SUCCESS;
  }
  ~StSession() {
    if (env) OCIHandleFree(env, OCI_HTYPE_ENV);
  }
  StSession(const StSession&) = delete;
  StSession& operator=(const StSession&) = delete;

  // Attaches the file and begins the session.
  sword Connect(const std::string& path) {
    sword s = OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(path.c_str()), static_cast<sb4>(path.size()),
                              OCI_DEFAULT);
    if (s == OCI_SUCCESS) s = OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    if (s == OCI_SUCCESS) s = OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT);
    return s;
  }

  bool ok = false;
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
};

TEST(OciConnect, SimultaneousConnectsToARollbackJournalFileAllSucceed) {
  ASSERT_EQ(OCIStub_SetLogin("scott", "tiger"), 0);
  const std::string path = databasePath("OciConnect_Simultaneous");
  int failed = 0;
  std::string firstError;
  for (int round = 0; round < kRounds; ++round) {
    CreateRollbackJournalFile(path);
    std::vector<std::unique_ptr<StSession>> sessions;
    for (int t = 0; t < kThreads; ++t) {
      sessions.push_back(std::make_unique<StSession>());
      ASSERT_TRUE(sessions.back()->ok);
    }
    std::vector<sword> results(kThreads, OCI_ERROR);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (!go.load()) {
        }
        results[static_cast<size_t>(t)] = sessions[static_cast<size_t>(t)]->Connect(path);
      });
    }
    while (ready.load() < kThreads) {
    }
    go = true;
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      if (results[static_cast<size_t>(t)] == OCI_SUCCESS) continue;
      ++failed;
      if (firstError.empty()) firstError = errorText(sessions[static_cast<size_t>(t)]->err);
    }
  }
  EXPECT_EQ(0, failed) << "of " << kRounds * kThreads << " connects; first: " << firstError;
  {
    // The file was switched to write-ahead logging and kept its contents.
    Connection check(path);
    ASSERT_EQ(OCI_SUCCESS, check.status) << check.error();
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"7"}}), check.rows("select a from t"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"wal"}}), check.rows("PRAGMA journal_mode"));
  }
  for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

// A file-system layer over SQLite's own that counts, for each thread, the
// locks the file refused (SQLITE_BUSY). Every connection opened without a
// named layer goes through it while it is installed, those of the library
// under test too.
class BusyCounter {
 public:
  BusyCounter() {
    real_ = sqlite3_vfs_find(nullptr);
    counting_ = this;
    vfs_ = *real_;
    vfs_.zName = "busy-counter";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = Open;
    installed_ = sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
  }
  ~BusyCounter() {
    if (installed_) {
      sqlite3_vfs_unregister(&vfs_);
      sqlite3_vfs_register(real_, 1);
    }
    counting_ = nullptr;
  }
  BusyCounter(const BusyCounter&) = delete;
  BusyCounter& operator=(const BusyCounter&) = delete;

  bool installed() const { return installed_; }
  // Locks refused to the calling thread so far.
  static int refusedHere() { return refusedHere_; }
  // Threads that were refused a lock at least once.
  int refusedThreads() const { return refusedThreads_.load(); }
  // The name of the layer below, for connections that must not be counted.
  const char* realName() const { return real_->zName; }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
  };

  static sqlite3_file* RealOf(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->base.pMethods = nullptr;
    const int rc = counting_->real_->xOpen(counting_->real_, name, f->real, flags, outFlags);
    if (f->real->pMethods != nullptr) f->base.pMethods = &kMethods;
    return rc;
  }

  // Every call passes to the file below; a refused lock is counted.
  static const sqlite3_io_methods* Below(sqlite3_file* file) { return RealOf(file)->pMethods; }
  static int Lock(sqlite3_file* file, int level) {
    const int rc = Below(file)->xLock(RealOf(file), level);
    if (rc == SQLITE_BUSY && refusedHere_++ == 0) ++counting_->refusedThreads_;
    return rc;
  }
  static constexpr sqlite3_io_methods kMethods = {
      3,
      [](sqlite3_file* f) { return Below(f)->xClose(RealOf(f)); },
      [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return Below(f)->xRead(RealOf(f), p, n, at); },
      [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) { return Below(f)->xWrite(RealOf(f), p, n, at); },
      [](sqlite3_file* f, sqlite3_int64 size) { return Below(f)->xTruncate(RealOf(f), size); },
      [](sqlite3_file* f, int flags) { return Below(f)->xSync(RealOf(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* size) { return Below(f)->xFileSize(RealOf(f), size); },
      Lock,
      [](sqlite3_file* f, int level) { return Below(f)->xUnlock(RealOf(f), level); },
      [](sqlite3_file* f, int* out) { return Below(f)->xCheckReservedLock(RealOf(f), out); },
      [](sqlite3_file* f, int op, void* arg) { return Below(f)->xFileControl(RealOf(f), op, arg); },
      [](sqlite3_file* f) { return Below(f)->xSectorSize(RealOf(f)); },
      [](sqlite3_file* f) { return Below(f)->xDeviceCharacteristics(RealOf(f)); },
      [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return Below(f)->xShmMap(RealOf(f), page, size, extend, out);
      },
      [](sqlite3_file* f, int offset, int n, int flags) { return Below(f)->xShmLock(RealOf(f), offset, n, flags); },
      [](sqlite3_file* f) { Below(f)->xShmBarrier(RealOf(f)); },
      [](sqlite3_file* f, int remove) { return Below(f)->xShmUnmap(RealOf(f), remove); },
      [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return Below(f)->xFetch(RealOf(f), at, n, out); },
      [](sqlite3_file* f, sqlite3_int64 at, void* p) { return Below(f)->xUnfetch(RealOf(f), at, p); },
  };

  static inline BusyCounter* counting_ = nullptr;
  static inline thread_local int refusedHere_ = 0;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::atomic<int> refusedThreads_{0};
  bool installed_ = false;
};

// Another program writes to the file while sessions connect: each connect
// starts while the write lock is held, is refused a lock by it, and still
// succeeds once the write ends (the switch to write-ahead logging waits).
TEST(OciConnect, AConnectWaitsForAWriteInRollbackJournalMode) {
  constexpr int kConnects = 2;
  ASSERT_EQ(OCIStub_SetLogin("scott", "tiger"), 0);
  const std::string path = databasePath("OciConnect_Writer");
  CreateRollbackJournalFile(path);
  BusyCounter counter;
  ASSERT_TRUE(counter.installed());
  sqlite3* writer = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, counter.realName()));
  // Its commit waits for the connects' brief reads.
  ASSERT_EQ(SQLITE_OK, sqlite3_busy_timeout(writer, 60000));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(writer, "BEGIN IMMEDIATE; INSERT INTO t VALUES (8);", nullptr, nullptr, nullptr));
  std::vector<std::unique_ptr<StSession>> sessions;
  for (int t = 0; t < kConnects; ++t) {
    sessions.push_back(std::make_unique<StSession>());
    ASSERT_TRUE(sessions.back()->ok);
  }
  std::vector<sword> results(kConnects, OCI_ERROR);
  std::vector<int> refused(kConnects, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < sessions.size(); ++t)
    threads.emplace_back([&, t] {
      results[t] = sessions[t]->Connect(path);
      refused[t] = BusyCounter::refusedHere();
    });
  // The write ends only once every connect has been refused a lock by it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (counter.refusedThreads() < kConnects && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(kConnects, counter.refusedThreads()) << "connects that met the write lock";
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr));
  for (std::thread& th : threads) th.join();
  sqlite3_close(writer);
  for (size_t t = 0; t < sessions.size(); ++t) {
    EXPECT_EQ(OCI_SUCCESS, results[t]) << t << ": " << errorText(sessions[t]->err);
    EXPECT_GT(refused[t], 0) << t;
  }
  {
    Connection check(path);
    ASSERT_EQ(OCI_SUCCESS, check.status) << check.error();
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"7"}, {"8"}}), check.rows("select a from t order by a"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"wal"}}), check.rows("PRAGMA journal_mode"));
  }
  for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

}  // namespace
}  // namespace ocitest
