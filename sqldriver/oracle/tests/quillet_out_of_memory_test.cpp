// Out of memory under a host: this program counts every allocation of the
// process (FailingAllocator). For every n in turn a child process runs one
// host session through the plug-in with the n-th allocation failing: start the
// library, create a driver, connect to a SQLite file, insert a row through a
// template with text and BLOB parameters, query with text and BLOB
// parameters, read the column count and descriptions, fetch every row, close
// the query, disconnect, delete the driver and stop the library. Every call
// must give its success value with the right data, or its failure value with
// an "ERROR: " message in the host's log; a crash, a hang or a signal fails
// the point, and so does anything left allocated once the host has closed
// what it opened (OCI objects, or heap in use compared with the start).
//
// The sweep fails C allocations (malloc and its family: SQLite, the C++
// runtime and the plug-in) and, separately, operator new alone; sanitizer
// builds own malloc, so there only operator new fails. The session makes some
// 800 C allocations, 170 of them through operator new; the stride is that of
// VlmTest::Strides, and VLM_OOM_STRIDE=1 runs every point (under a minute).
#include <limits.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sqldriver/oracle/tests/quillet_test_host.h"
#include "testsupport/OomSweep.h"

#if VLM_SANITIZER_BUILD
// The sanitizer runtime's count of the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quillet_test {
namespace {

// A point takes milliseconds; a child still running after this is hanging.
constexpr unsigned kSecondsPerPoint = 60;

constexpr int kColumns = 7;
constexpr int kPhoto1Size = 300;
constexpr int kPhoto4Size = 3000;

#if !VLM_SANITIZER_BUILD
// glibc's per-thread cache keeps freed blocks counted as in use, so the heap
// in use would not come back to its start exactly: the program runs itself
// again with that cache off.
constexpr const char* kNoThreadCache = "glibc.malloc.tcache_count=0";

bool ThreadCacheOff() {
  const char* tunables = getenv("GLIBC_TUNABLES");
  return tunables != nullptr && strstr(tunables, kNoThreadCache) != nullptr;
}

const bool g_threadCacheOff = [] {
  if (ThreadCacheOff()) return true;
  FILE* file = fopen("/proc/self/cmdline", "rb");
  if (file == nullptr) return false;
  std::vector<char> line;
  for (int c = fgetc(file); c != EOF; c = fgetc(file)) line.push_back(static_cast<char>(c));
  fclose(file);
  line.push_back('\0');
  std::vector<char*> arguments;
  for (size_t i = 0; i + 1 < line.size(); i += strlen(&line[i]) + 1) arguments.push_back(&line[i]);
  arguments.push_back(nullptr);
  setenv("GLIBC_TUNABLES", kNoThreadCache, 1);
  execv("/proc/self/exe", arguments.data());
  return false;
}();
#endif

// Bytes of the heap in use.
long HeapInUse() {
#if VLM_SANITIZER_BUILD
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

// The host's log, kept without allocating.
struct StLog {
  int nMessages;
  int nErrors;   // messages beginning "ERROR: "
  int nStrange;  // messages beginning with neither "ERROR: " nor "WARNING: "
  int nBadName;  // messages blaming the database name (a sound one)
  char sLast[200];
};
StLog g_log;

int Log(const char*, int, const char*, const char* message) {
  ++g_log.nMessages;
  if (strncmp(message, "ERROR: ", 7) == 0) {
    ++g_log.nErrors;
  } else if (strncmp(message, "WARNING: ", 9) != 0) {
    ++g_log.nStrange;
  }
  if (strstr(message, "ORA-12154") != nullptr) ++g_log.nBadName;
  strncpy(g_log.sLast, message, sizeof g_log.sLast - 1);
  return 0;
}

// The call that failed first, in the order of the session.
enum EnStep { kNoStep, kCreateStep, kConnectStep, kInsertStep, kSelectStep, kFieldsStep, kFetchStep, kStepCount };
const char* const kStepNames[kStepCount] = {"none",   "create_driver", "connect", "query2 (insert)",
                                            "query2", "fields",        "fetch"};

struct StPoint {
  int nFirstFailure;  // EnStep
  int bInserted;      // the insert reported success
  int nRows;          // rows fetched
  long nHeapLeft;     // heap in use after the session less before it
  LiveCounts live;    // OCI objects left
  int nMessages;
  char sProblem[400];  // empty when every call ended as it should
  char sLast[200];     // the last message of the log
};

// A value of a row: null, or bytes.
struct StValue {
  const char* pData;
  int nSize;
};

struct StSession {
  sql_driver_lib_init_func init;
  const char* path;
  unsigned char photo1[kPhoto1Size];
  unsigned char photo4[kPhoto4Size];
  StValue rows[4][kColumns];
};

constexpr const char* kInsert =
    "insert into people (id, name, photo, born, price, note, remark) "
    "values (4, @name@, @photo@, '2001-02-03 04:05:06', 99.99, @note@, 'fourth')";
constexpr const char* kSelect =
    "select id, name, photo, born, price, note, remark from people "
    "where name <> @skip@ or photo = @photo@ order by id";

struct StField {
  int type, flags, length, decimals;
  const char* name;
};
const StField kFields[kColumns] = {
    {SQL_FIELD_TYPE_DECIMAL, SQL_FIELD_FLAG_NOT_NULL, 6, 0, "ID"},
    {SQL_FIELD_TYPE_STRING, SQL_FIELD_FLAG_VARIABLE | SQL_FIELD_FLAG_NOT_NULL, 20, 0, "NAME"},
    {SQL_FIELD_TYPE_STRING, SQL_FIELD_FLAG_BINARY | SQL_FIELD_FLAG_VARIABLE, 256000, 0, "PHOTO"},
    {SQL_FIELD_TYPE_DATETIME, 0, 127, 0, "BORN"},
    {SQL_FIELD_TYPE_DECIMAL, 0, 8, 2, "PRICE"},
    {SQL_FIELD_TYPE_STRING, SQL_FIELD_FLAG_VARIABLE, 4, 0, "NOTE"},
    {SQL_FIELD_TYPE_STRING, SQL_FIELD_FLAG_VARIABLE, 256000, 0, "REMARK"},
};

// Records the first problem of a point.
__attribute__((format(printf, 2, 3))) void Problem(StPoint* point, const char* format, ...) {
  if (point->sProblem[0] != '\0') return;
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(point->sProblem, sizeof point->sProblem, format, arguments);
  va_end(arguments);
}

// A call that gave its failure value must have logged an error.
void Failed(StPoint* point, EnStep step, int errorsBefore) {
  if (point->nFirstFailure == kNoStep) point->nFirstFailure = step;
  if (g_log.nErrors == errorsBefore) Problem(point, "%s failed without an error in the log", kStepNames[step]);
}

bool SameValue(const StValue& expected, const void* value, int size) {
  if (expected.pData == nullptr) return value == nullptr && size == -1;
  return value != nullptr && size == expected.nSize && memcmp(value, expected.pData, static_cast<size_t>(size)) == 0;
}

void CheckFields(StPoint* point, const sql_field* fields) {
  for (int i = 0; i < kColumns; ++i) {
    const StField& e = kFields[i];
    const sql_field& f = fields[i];
    if (f.type != e.type || f.flags != e.flags || f.length != e.length || f.decimals != e.decimals ||
        f.name == nullptr || strcmp(f.name, e.name) != 0) {
      Problem(point, "fields: column %s described wrongly", e.name);
    }
  }
}

// Fetches every row, comparing each with the one expected.
void FetchAll(StPoint* point, sql_driver* driver, const StSession& session) {
  for (;;) {
    const int errorsBefore = g_log.nErrors;
    static int unset;
    int* sizes = &unset;  // a fetch that gives no row clears it
    void** values = driver->fetch(driver, &sizes);
    if (values == nullptr) {
      if (sizes != nullptr) Problem(point, "fetch gave no row but left sizes set");
      const int expected = point->bInserted ? 4 : 3;
      // A failed insert may have run all the same: it commits before its last steps.
      const bool complete = point->nRows == expected || (!point->bInserted && point->nRows == 4);
      if (!complete || g_log.nErrors != errorsBefore) Failed(point, kFetchStep, errorsBefore);
      return;
    }
    if (point->nRows >= 4 || sizes == nullptr) {
      Problem(point, "fetch gave row %d", point->nRows + 1);
      return;
    }
    for (int c = 0; c < kColumns; ++c) {
      if (!SameValue(session.rows[point->nRows][c], values[c], sizes[c])) {
        Problem(point, "fetch: row %d column %s differs", point->nRows + 1, kFields[c].name);
      }
    }
    ++point->nRows;
  }
}

void RunSession(void* record, void* context) {
  StPoint* point = static_cast<StPoint*>(record);
  const StSession& session = *static_cast<const StSession*>(context);
  const long heapBefore = HeapInUse();
  g_log = StLog{};
  sql_driver_config config = {Log};
  sql_driver_lib* lib = session.init(&config);
  if (lib == nullptr) {
    Problem(point, "sql_driver_lib_init failed");
    return;
  }
  int errors = g_log.nErrors;
  sql_driver* driver = lib->create_driver();
  if (driver == nullptr) {
    Failed(point, kCreateStep, errors);
  } else {
    errors = g_log.nErrors;
    if (driver->connect(driver, nullptr, nullptr, kUser, kPassword, session.path) != 0) {
      Failed(point, kConnectStep, errors);
    } else {
      const sql_bind_parameter insert[] = {
          {"@name@", "Dee", 3, 0}, {"@photo@", session.photo4, kPhoto4Size, 1}, {"@note@", "wxyz", 4, 0}};
      errors = g_log.nErrors;
      if (driver->query2(driver, kInsert, insert, 3) != 0) {
        Failed(point, kInsertStep, errors);
      } else {
        point->bInserted = 1;
        if (driver->field_count(driver) != 0) Problem(point, "field_count after the insert is not 0");
        driver->query_close(driver);
      }
      const sql_bind_parameter select[] = {{"@skip@", "nobody", 6, 0}, {"@photo@", session.photo1, kPhoto1Size, 1}};
      errors = g_log.nErrors;
      if (driver->query2(driver, kSelect, select, 2) != 0) {
        Failed(point, kSelectStep, errors);
      } else {
        if (driver->field_count(driver) != kColumns) Problem(point, "field_count is not %d", kColumns);
        int count = -1;
        errors = g_log.nErrors;
        const sql_field* fields = driver->fields(driver, &count);
        if (count != kColumns) Problem(point, "fields: count %d", count);
        if (fields == nullptr) {
          Failed(point, kFieldsStep, errors);
        } else {
          CheckFields(point, fields);
        }
        FetchAll(point, driver, session);
        driver->query_close(driver);
      }
      driver->disconnect(driver);
    }
    driver->on_delete(driver);
  }
  lib->deinit();
  FailingAllocator::Disarm();
  point->live = live_counts();
  point->nHeapLeft = HeapInUse() - heapBefore;
  point->nMessages = g_log.nMessages;
  if (g_log.nBadName > 0) Problem(point, "want of memory reported as a bad database name");
  if (g_log.nStrange > 0) Problem(point, "a message is neither an error nor a warning: %s", g_log.sLast);
  memcpy(point->sLast, g_log.sLast, sizeof point->sLast);
}

class QuilletOutOfMemory : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() == FailingAllocator::kC && !FailingAllocator::CanFailC()) {
      GTEST_SKIP() << "the sanitizer runtime owns malloc: only operator new can fail here";
    }
    ASSERT_EQ(OCIStub_SetLogin(kUser, kPassword), 0);
    session_.init = plugin_init();
    ASSERT_NE(session_.init, nullptr);
    path_ = database_folder() + "quillet_oom_" + std::to_string(getpid()) + ".db";
    session_.path = path_.c_str();
    for (int i = 0; i < kPhoto1Size; ++i) session_.photo1[i] = static_cast<unsigned char>(i * 7);
    for (int i = 0; i < kPhoto4Size; ++i) session_.photo4[i] = static_cast<unsigned char>(255 - i % 251);
    const StValue null = {nullptr, -1};
    auto text = [](const char* s) { return StValue{s, static_cast<int>(strlen(s))}; };
    const StValue rows[4][kColumns] = {
        {text("1"),
         text("Ada"),
         {reinterpret_cast<const char*>(session_.photo1), kPhoto1Size},
         text("1990-01-02 03:04:05"),
         text("12.5"),
         text("abcdefghij"),
         text("first remark")},
        {text("2"), text("Bo"), null, null, null, text("x"), null},
        {text("3"), text("Cy"), {"", 0}, text("2000-12-31 23:59:59"), text("0.01"), null, text("c")},
        {text("4"),
         text("Dee"),
         {reinterpret_cast<const char*>(session_.photo4), kPhoto4Size},
         text("2001-02-03 04:05:06"),
         text("99.99"),
         text("wxyz"),
         text("fourth")}};
    memcpy(session_.rows, rows, sizeof rows);
  }

  // Memory-backed storage where there is one: the sweep is about the driver,
  // not about syncing files to a disk.
  static std::string database_folder() {
    struct stat folder = {};
    return stat("/dev/shm", &folder) == 0 && S_ISDIR(folder.st_mode) && access("/dev/shm", W_OK) == 0
               ? std::string("/dev/shm/")
               : ::testing::TempDir();
  }

  void TearDown() override {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path_ + suffix).c_str());
  }

  // A new database of three rows.
  void CreateDatabase() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path_ + suffix).c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE people (id NUMBER(6) PRIMARY KEY, name VARCHAR2(20) NOT NULL, photo BLOB,"
                           " born DATE, price NUMBER(8,2), note VARCHAR2(4), remark CLOB);"
                           "INSERT INTO people VALUES (2, 'Bo', NULL, NULL, NULL, 'x', NULL);"
                           "INSERT INTO people VALUES (3, 'Cy', x'', '2000-12-31 23:59:59', 0.01, NULL, 'c');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO people VALUES (1, 'Ada', ?, '1990-01-02 03:04:05', 12.5,"
                                 " 'abcdefghij', 'first remark')",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(statement, 1, session_.photo1, kPhoto1Size, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }

  FailingAllocator::StChild Run(long failAt, StPoint* point) {
    CreateDatabase();
    *point = StPoint{};
    return FailingAllocator::RunInChild(failAt, GetParam(), kSecondsPerPoint, RunSession, &session_, point,
                                        sizeof *point);
  }

  StSession session_{};
  std::string path_;
};

TEST_P(QuilletOutOfMemory, EveryFailingAllocationEndsInTheCallsFailureValueAndLeavesNothing) {
#if !VLM_SANITIZER_BUILD
  const bool heapExact = ThreadCacheOff();
#else
  const bool heapExact = true;
#endif
  // The first session of the process makes SQLite's and the plug-in's
  // lasting allocations, so the children start from the same heap.
  StPoint warm{};
  CreateDatabase();
  RunSession(&warm, &session_);
  ASSERT_EQ(warm.sProblem[0], '\0') << warm.sProblem;

  StPoint reference{};
  // Armed past its last allocation: the session counts them all.
  const FailingAllocator::StChild clean = Run(LONG_MAX, &reference);
  ASSERT_TRUE(clean.bReported) << clean.sWhat;
  ASSERT_FALSE(clean.bReached);
  ASSERT_EQ(reference.sProblem[0], '\0') << reference.sProblem;
  ASSERT_EQ(reference.nFirstFailure, kNoStep) << reference.sLast;
  ASSERT_EQ(reference.nRows, 4);
  EXPECT_EQ(reference.nMessages, 0) << reference.sLast;
  EXPECT_EQ(reference.live, LiveCounts{});
  if (heapExact) {
    EXPECT_EQ(reference.nHeapLeft, 0);
  }

  int firstFailure[kStepCount] = {};
  const VlmTest::StSweep sweep = VlmTest::Sweep(VlmTest::Stride(VlmTest::Strides::kQuillet), [&](long n) {
    StPoint point{};
    return VlmTest::FromChild(Run(n, &point), [&]() -> std::string {
      ++firstFailure[point.nFirstFailure];
      std::string problem = point.sProblem;
      if (problem.empty() && !(point.live == LiveCounts{})) problem = "OCI objects left allocated";
      if (problem.empty() && heapExact && point.nHeapLeft != reference.nHeapLeft) {
        problem = std::to_string(point.nHeapLeft) + " bytes left in use";
      }
      if (problem.empty()) return "";
      return std::string("(first failure: ") + kStepNames[point.nFirstFailure] + "): " + problem +
             "; last message: " + point.sLast;
    });
  });
  EXPECT_GT(sweep.nPoints, 100 / sweep.nStride) << "allocations of the session: " << clean.nRequests;
  std::string outcomes;
  for (int s = 0; s < kStepCount; ++s) {
    if (firstFailure[s] > 0) outcomes += std::string(", ") + kStepNames[s] + " " + std::to_string(firstFailure[s]);
  }
  std::printf("%s: %d points (stride %ld) of %ld allocations; first call to fail%s; heap %s\n",
              GetParam() == FailingAllocator::kC ? "C allocations" : "operator new", sweep.nPoints, sweep.nStride,
              clean.nRequests, outcomes.c_str(), heapExact ? "compared" : "not compared (glibc's thread cache is on)");
}

INSTANTIATE_TEST_SUITE_P(Kinds, QuilletOutOfMemory, ::testing::Values(FailingAllocator::kC, FailingAllocator::kCxx),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == FailingAllocator::kC ? std::string("CAllocations")
                                                                     : std::string("OperatorNew");
                         });

}  // namespace
}  // namespace quillet_test
