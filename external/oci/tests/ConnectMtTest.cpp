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

// Another program writes to the file while a session connects: the switch to
// write-ahead logging waits for the write to end.
TEST(OciConnect, AConnectWaitsForAWriteInRollbackJournalMode) {
  ASSERT_EQ(OCIStub_SetLogin("scott", "tiger"), 0);
  const std::string path = databasePath("OciConnect_Writer");
  CreateRollbackJournalFile(path);
  sqlite3* writer = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &writer));
  // Its commit waits for the connects' brief reads.
  ASSERT_EQ(SQLITE_OK, sqlite3_busy_timeout(writer, 60000));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(writer, "BEGIN IMMEDIATE; INSERT INTO t VALUES (8);", nullptr, nullptr, nullptr));
  std::vector<std::unique_ptr<StSession>> sessions;
  for (int t = 0; t < 2; ++t) {
    sessions.push_back(std::make_unique<StSession>());
    ASSERT_TRUE(sessions.back()->ok);
  }
  std::vector<sword> results(sessions.size(), OCI_ERROR);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < sessions.size(); ++t)
    threads.emplace_back([&, t] { results[t] = sessions[t]->Connect(path); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr));
  for (std::thread& th : threads) th.join();
  sqlite3_close(writer);
  for (size_t t = 0; t < sessions.size(); ++t)
    EXPECT_EQ(OCI_SUCCESS, results[t]) << t << ": " << errorText(sessions[t]->err);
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
