// Out of memory under a host: this program counts every allocation of the
// process (FailingAllocator). For every n in turn a child process runs one
// host session through the plug-in with the n-th allocation failing. Two
// sessions:
// - the query session: start the library, create a driver, try a database
//   that cannot be opened, connect to a SQLite file, insert a row through a
//   template with text and BLOB parameters, query with text and BLOB
//   parameters, read the column count and descriptions, fetch every row,
//   close the query, disconnect, delete the driver and stop the library;
// - the write session, swept from after its connect on: read a CLOB row to
//   the end of the rows, run one INSERT template of a CLOB three times with
//   new bindings (the second time with a key that is taken), then `begin`
//   under autocommit, the INSERT once more, read its row back, the INSERT
//   with the taken key (which fails alone), the INSERT of one more row and
//   `commit`; disconnect.
// Every call must give its success value with the right data, or its failure
// value with an "ERROR: " message in the host's log; a statement reported as
// failed must have left nothing in the database and one reported as done must
// be there after the disconnect, and so must the inserts of the transaction
// exactly when they and the commit reported success; every OCI error text in
// the log must be the want of memory (ORA-04030), not an older error or an
// empty one. Want of memory can make SQLite roll back the whole transaction:
// the statements after it are then refused (ORA-25402) and the commit fails
// (ORA-02091), which the log may show after a want of memory. A crash, a
// hang or a signal fails the point, and so does anything left allocated once
// the host has closed what it opened (OCI objects, or heap in use compared
// with the start).
//
// The sweep fails C allocations (malloc and its family: SQLite, the C++
// runtime and the plug-in) and, separately, operator new alone; sanitizer
// builds own malloc, so there only operator new fails. The query session
// makes some 830 C allocations, 180 of them through operator new, the write
// session some 580 after its connect, 205 of them operator new; the strides
// are those of VlmTest::Strides, and VLM_OOM_STRIDE=1 runs every point (under
// a minute).
#include <limits.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <tuple>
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

// The errors of a transaction that SQLite rolled back by itself: a
// statement refused, and the commit.
bool TransactionLost(const char* error) {
  return strncmp(error, "ORA-25402", 9) == 0 || strncmp(error, "ORA-02091", 9) == 0;
}

// True when every OCI error text of the message is the want of memory, or
// the warning of a value cut because its buffer could not grow; after a want
// of memory, also the errors of a lost transaction.
bool OnlyWantOfMemory(const char* message, bool afterWantOfMemory) {
  static const char kCut[] = "ERROR: data fetch warning (OCI status: 1; OCI error string: ORA-01406:";
  if (strncmp(message, kCut, sizeof kCut - 1) == 0) return true;
  for (const char* p = strstr(message, "ORA-"); p != nullptr; p = strstr(p + 4, "ORA-")) {
    if (strncmp(p, "ORA-04030", 9) != 0 && !(afterWantOfMemory && TransactionLost(p))) return false;
  }
  static const char kErrorString[] = "OCI error string:";
  for (const char* p = strstr(message, kErrorString); p != nullptr; p = strstr(p + 1, kErrorString)) {
    if (strncmp(p + sizeof kErrorString - 1, " ORA-", 5) != 0) return false;
  }
  return true;
}

// The host's log, kept without allocating.
struct StLog {
  int nMessages;
  int nErrors;            // messages beginning "ERROR: "
  int nStrange;           // messages beginning with neither "ERROR: " nor "WARNING: "
  int bAnyError;          // set while a call runs that fails for another reason than memory
  int bWantOfMemory;      // a message showed ORA-04030
  int nTransactionLost;   // messages of a lost transaction
  char sWrongError[200];  // the first message whose OCI error is not the want of memory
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
  if (!g_log.bAnyError && g_log.sWrongError[0] == '\0' && !OnlyWantOfMemory(message, g_log.bWantOfMemory)) {
    strncpy(g_log.sWrongError, message, sizeof g_log.sWrongError - 1);
  }
  if (strstr(message, "ORA-04030") != nullptr) g_log.bWantOfMemory = 1;
  if (strstr(message, "ORA-25402") != nullptr || strstr(message, "ORA-02091") != nullptr) ++g_log.nTransactionLost;
  strncpy(g_log.sLast, message, sizeof g_log.sLast - 1);
  return 0;
}

enum EnScenario { kQuerySession, kWriteSession };

// The call that failed first, in the order of the sessions.
enum EnStep {
  kNoStep,
  kCreateStep,
  kConnectStep,
  kInsertStep,
  kSelectStep,
  kFieldsStep,
  kFetchStep,
  kBeginStep,
  kCommitStep,
  kStepCount
};
const char* const kStepNames[kStepCount] = {"none",   "create_driver", "connect", "query2 (insert)", "query2",
                                            "fields", "fetch",         "begin",   "commit"};

struct StPoint {
  int nFirstFailure;  // EnStep
  int bInserted;      // the query session's insert reported success
  int nRows;          // rows fetched
  unsigned nStored;   // the write session: bit i set when the row of id i must be in the table
  int bLost;          // the write session's transaction was lost to a want of memory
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

constexpr int kNoteRows = 5;  // ids 1 (in the table from the start) to 5

struct StSession {
  sql_driver_lib_init_func init;
  const char* path;
  const char* missing;  // a database that cannot be opened
  unsigned char photo1[kPhoto1Size];
  unsigned char photo4[kPhoto4Size];
  StValue rows[4][kColumns];
  // The write session: the CLOB text of the note of id i + 1.
  std::string noteBodies[kNoteRows];
};

constexpr const char* kInsert =
    "insert into people (id, name, photo, born, price, note, remark) "
    "values (4, @name@, @photo@, '2001-02-03 04:05:06', 99.99, @note@, 'fourth')";
constexpr const char* kSelect =
    "select id, name, photo, born, price, note, remark from people "
    "where name <> @skip@ or photo = @photo@ order by id";
constexpr const char* kNoteInsert = "insert into notes (id, body) values (@id@, @body@)";
constexpr const char* kNoteSelect = "select id, body from notes where id = @id@";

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

// Fetches every row, comparing each with the one expected: the inserted row
// is there exactly when its insert reported success.
void FetchAll(StPoint* point, sql_driver* driver, const StSession& session) {
  for (;;) {
    const int errorsBefore = g_log.nErrors;
    static int unset;
    int* sizes = &unset;  // a fetch that gives no row clears it
    void** values = driver->fetch(driver, &sizes);
    if (values == nullptr) {
      if (sizes != nullptr) Problem(point, "fetch gave no row but left sizes set");
      if (point->nRows == 4 && !point->bInserted) {
        Problem(point, "the insert reported failure, but its row is stored");
      } else if (point->nRows != (point->bInserted ? 4 : 3) || g_log.nErrors != errorsBefore) {
        Failed(point, kFetchStep, errorsBefore);
      }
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

void QuerySession(StPoint* point, const StSession& session, sql_driver* driver) {
  int errors = g_log.nErrors;
  // A database that cannot be opened leaves its error in the error handle:
  // no later failure may report it.
  g_log.bAnyError = 1;
  if (driver->connect(driver, nullptr, nullptr, kUser, kPassword, session.missing) == 0) {
    Problem(point, "connect to a database that cannot be opened succeeded");
  } else if (g_log.nErrors == errors) {
    Problem(point, "a failed connect logged no error");
  }
  g_log.bAnyError = 0;
  errors = g_log.nErrors;
  if (driver->connect(driver, nullptr, nullptr, kUser, kPassword, session.path) != 0) {
    Failed(point, kConnectStep, errors);
    return;
  }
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

// One statement without parameters; true when it reported success.
bool Statement(StPoint* point, sql_driver* driver, const char* sql, EnStep step) {
  const int errors = g_log.nErrors;
  if (driver->query(driver, sql, static_cast<int>(strlen(sql))) != 0) {
    Failed(point, step, errors);
    return false;
  }
  driver->query_close(driver);
  return true;
}

// Inserts the note of `id`; true when it reported success.
bool InsertNote(StPoint* point, sql_driver* driver, const StSession& session, int id) {
  const char idText[2] = {static_cast<char>('0' + id), '\0'};
  const std::string& body = session.noteBodies[id - 1];
  const sql_bind_parameter parameters[] = {{"@id@", idText, 1, 0},
                                           {"@body@", body.data(), static_cast<int>(body.size()), 0}};
  const int errors = g_log.nErrors;
  if (driver->query2(driver, kNoteInsert, parameters, 2) != 0) {
    Failed(point, kInsertStep, errors);
    return false;
  }
  if (driver->field_count(driver) != 0) Problem(point, "field_count after the insert is not 0");
  driver->query_close(driver);
  return true;
}

// Reads the note of `id` to the end of the rows: the note, or no row when
// `present` is false. The error handle then holds "no data found".
void ReadNote(StPoint* point, sql_driver* driver, const StSession& session, int id, bool present) {
  const char idText[2] = {static_cast<char>('0' + id), '\0'};
  const sql_bind_parameter parameters[] = {{"@id@", idText, 1, 0}};
  int errors = g_log.nErrors;
  if (driver->query2(driver, kNoteSelect, parameters, 1) != 0) {
    Failed(point, kSelectStep, errors);
    return;
  }
  int rows = 0;
  for (;;) {
    errors = g_log.nErrors;
    int* sizes = nullptr;
    void** values = driver->fetch(driver, &sizes);
    if (values == nullptr) {
      if (g_log.nErrors != errors) {
        Failed(point, kFetchStep, errors);
      } else if (rows != (present ? 1 : 0)) {
        Problem(point, "fetch: the note of id %d is %s", id, present ? "missing" : "there");
      }
      break;
    }
    const std::string& body = session.noteBodies[id - 1];
    if (rows++ > 0 || !present || !SameValue({idText, 1}, values[0], sizes[0]) ||
        !SameValue({body.data(), static_cast<int>(body.size())}, values[1], sizes[1])) {
      Problem(point, "fetch: the note of id %d differs", id);
    }
  }
  driver->query_close(driver);
}

// Inserts the note of id 1, whose key is taken: it must fail.
void InsertTakenKey(StPoint* point, sql_driver* driver, const StSession& session) {
  const int firstFailure = point->nFirstFailure;
  g_log.bAnyError = 1;
  if (InsertNote(point, driver, session, 1)) Problem(point, "an insert of a key that is taken succeeded");
  g_log.bAnyError = 0;
  point->nFirstFailure = firstFailure;  // that failure is expected
}

void WriteSession(StPoint* point, const StSession& session, sql_driver* driver) {
  ReadNote(point, driver, session, 1, true);
  point->nStored = 1u << 1;
  // One template run again with new bindings; the second time with a key
  // that is taken, which fails and must leave no transaction open.
  if (InsertNote(point, driver, session, 2)) point->nStored |= 1u << 2;
  InsertTakenKey(point, driver, session);
  if (InsertNote(point, driver, session, 3)) point->nStored |= 1u << 3;
  // A transaction: a begin that failed opened none, so each insert commits
  // by itself. Inside it the session sees its own insert, and the insert of
  // the taken key fails alone: the commit stores the inserts before and
  // after it that reported success, and a failed commit stores nothing.
  const bool begun = Statement(point, driver, "begin", kBeginStep);
  const bool inserted4 = InsertNote(point, driver, session, 4);
  ReadNote(point, driver, session, 4, inserted4);
  InsertTakenKey(point, driver, session);
  const bool inserted5 = InsertNote(point, driver, session, 5);
  const bool committed = !begun || Statement(point, driver, "commit", kCommitStep);
  if (inserted4 && committed) point->nStored |= 1u << 4;
  if (inserted5 && committed) point->nStored |= 1u << 5;
  point->bLost = g_log.nTransactionLost > 0;
  driver->disconnect(driver);
}

struct StRun {
  EnScenario scenario;
  StSession* session;
};

void RunSession(void* record, void* context) {
  StPoint* point = static_cast<StPoint*>(record);
  const StRun& run = *static_cast<const StRun*>(context);
  const StSession& session = *run.session;
  // The write session is swept from after its connect on: the query session
  // sweeps the start.
  const long failAt = FailingAllocator::g_failAt;
  const int kinds = FailingAllocator::g_kinds;
  if (run.scenario == kWriteSession) FailingAllocator::Disarm();
  const long heapBefore = HeapInUse();
  g_log = StLog{};
  sql_driver_config config = {Log};
  sql_driver_lib* lib = session.init(&config);
  if (lib == nullptr) {
    Problem(point, "sql_driver_lib_init failed");
    return;
  }
  const int errors = g_log.nErrors;
  sql_driver* driver = lib->create_driver();
  if (driver == nullptr) {
    Failed(point, kCreateStep, errors);
  } else if (run.scenario == kQuerySession) {
    QuerySession(point, session, driver);
  } else if (driver->connect(driver, nullptr, nullptr, kUser, kPassword, session.path) != 0) {
    Problem(point, "connect failed with memory to spare");
  } else {
    if (failAt != 0) FailingAllocator::Arm(failAt, kinds);
    WriteSession(point, session, driver);
  }
  if (driver != nullptr) driver->on_delete(driver);
  lib->deinit();
  FailingAllocator::Disarm();
  point->live = live_counts();
  point->nHeapLeft = HeapInUse() - heapBefore;
  point->nMessages = g_log.nMessages;
  if (g_log.sWrongError[0] != '\0') Problem(point, "an error other than the want of memory: %s", g_log.sWrongError);
  if (g_log.nStrange > 0) Problem(point, "a message is neither an error nor a warning: %s", g_log.sLast);
  memcpy(point->sLast, g_log.sLast, sizeof point->sLast);
}

class QuilletOutOfMemory : public ::testing::TestWithParam<std::tuple<int, EnScenario>> {
 protected:
  void SetUp() override {
    if (Kind() == FailingAllocator::kC && !FailingAllocator::CanFailC()) {
      GTEST_SKIP() << "the sanitizer runtime owns malloc: only operator new can fail here";
    }
    ASSERT_EQ(OCIStub_SetLogin(kUser, kPassword), 0);
    session_.init = plugin_init();
    ASSERT_NE(session_.init, nullptr);
    path_ = database_folder() + "quillet_oom_" + std::to_string(getpid()) + ".db";
    session_.path = path_.c_str();
    missing_ = database_folder() + "quillet_oom_" + std::to_string(getpid()) + "_missing/x.db";
    session_.missing = missing_.c_str();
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
    for (int i = 0; i < kNoteRows; ++i) {
      session_.noteBodies[i] = "note " + std::to_string(i + 1) + ": " + std::string(100 + 50 * i, 'a' + i);
    }
  }

  static int Kind() { return std::get<0>(GetParam()); }
  static EnScenario Scenario() { return std::get<1>(GetParam()); }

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

  void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << error;
    sqlite3_free(error);
  }

  // A new database: three people, the note of id 1. Built once by SQLite,
  // then written out as bytes, which costs a point far less.
  void CreateDatabase() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path_ + suffix).c_str());
    if (database_.empty()) {
      BuildDatabase();
      FILE* file = fopen(path_.c_str(), "rb");
      ASSERT_NE(file, nullptr);
      char block[4096];
      for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) database_.append(block, n);
      fclose(file);
      ASSERT_FALSE(database_.empty());
      return;
    }
    FILE* file = fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(database_.data(), 1, database_.size(), file), database_.size());
    ASSERT_EQ(fclose(file), 0);
  }

  void BuildDatabase() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    Exec(db,
         "PRAGMA journal_mode=WAL;"
         "CREATE TABLE people (id NUMBER(6) PRIMARY KEY, name VARCHAR2(20) NOT NULL, photo BLOB,"
         " born DATE, price NUMBER(8,2), note VARCHAR2(4), remark CLOB);"
         "INSERT INTO people VALUES (2, 'Bo', NULL, NULL, NULL, 'x', NULL);"
         "INSERT INTO people VALUES (3, 'Cy', x'', '2000-12-31 23:59:59', 0.01, NULL, 'c');"
         "CREATE TABLE notes (id NUMBER(6) PRIMARY KEY, body CLOB);");
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO people VALUES (1, 'Ada', ?, '1990-01-02 03:04:05', 12.5,"
                                 " 'abcdefghij', 'first remark')",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(statement, 1, session_.photo1, kPhoto1Size, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO notes VALUES (1, ?)", -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_text(statement, 1, session_.noteBodies[0].data(), static_cast<int>(session_.noteBodies[0].size()),
                      SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    // The last connection's close folds the log into the file.
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
  }

  // The notes in the table, one bit per id, each checked against what was
  // inserted; empty when they are as expected.
  std::string StoredNotes(unsigned expected) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return "the database cannot be read";
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, body FROM notes", -1, &statement, nullptr);
    unsigned stored = 0;
    std::string problem;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      const int id = sqlite3_column_int(statement, 0);
      if (id < 1 || id > kNoteRows) {
        problem = "a note of id " + std::to_string(id);
        continue;
      }
      stored |= 1u << id;
      const std::string body(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                             static_cast<size_t>(sqlite3_column_bytes(statement, 1)));
      if (body != session_.noteBodies[id - 1]) problem = "the note of id " + std::to_string(id) + " differs";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!problem.empty()) return problem;
    for (int id = 2; id <= kNoteRows; ++id) {
      const unsigned bit = 1u << id;
      if ((stored & bit) != (expected & bit)) {
        return "the note of id " + std::to_string(id) +
               ((stored & bit) != 0 ? " is stored, but its insert or the commit failed"
                                    : " is not stored, but was reported so");
      }
    }
    return "";
  }

  FailingAllocator::StChild Run(long failAt, StPoint* point) {
    CreateDatabase();
    *point = StPoint{};
    StRun run = {Scenario(), &session_};
    return FailingAllocator::RunInChild(failAt, Kind(), kSecondsPerPoint, RunSession, &run, point, sizeof *point);
  }

  // Problems of a point that the parent sees: the stored notes.
  std::string Stored(const StPoint& point) {
    return Scenario() == kWriteSession ? StoredNotes(point.nStored) : std::string();
  }

  StSession session_{};
  std::string path_;
  std::string missing_;
  std::string database_;  // the bytes of a new database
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
  StRun run = {Scenario(), &session_};
  RunSession(&warm, &run);
  ASSERT_EQ(warm.sProblem[0], '\0') << warm.sProblem;

  StPoint reference{};
  // Armed past its last allocation: the session counts them all.
  const FailingAllocator::StChild clean = Run(LONG_MAX, &reference);
  ASSERT_TRUE(clean.bReported) << clean.sWhat;
  ASSERT_FALSE(clean.bReached);
  ASSERT_EQ(reference.sProblem[0], '\0') << reference.sProblem;
  ASSERT_EQ(reference.nFirstFailure, kNoStep) << reference.sLast;
  ASSERT_EQ(Stored(reference), "");
  if (Scenario() == kQuerySession) {
    ASSERT_EQ(reference.nRows, 4);
  } else {
    EXPECT_EQ(reference.nStored, 0x3Eu);
  }
  // The database that cannot be opened, or the key that is taken twice.
  EXPECT_EQ(reference.nMessages, Scenario() == kQuerySession ? 1 : 2) << reference.sLast;
  EXPECT_EQ(reference.live, LiveCounts{});
  if (heapExact) {
    EXPECT_EQ(reference.nHeapLeft, 0);
  }

  int firstFailure[kStepCount] = {};
  int lost = 0;  // points whose transaction SQLite rolled back by itself
  const VlmTest::StStride stride =
      Scenario() == kQuerySession ? VlmTest::Strides::kQuillet : VlmTest::Strides::kQuilletWrites;
  const VlmTest::StSweep sweep = VlmTest::Sweep(VlmTest::Stride(stride), [&](long n) {
    StPoint point{};
    const FailingAllocator::StChild child = Run(n, &point);
    return VlmTest::FromChild(child, [&]() -> std::string {
      ++firstFailure[point.nFirstFailure];
      lost += point.bLost;
      std::string problem = point.sProblem;
      if (problem.empty()) problem = Stored(point);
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
  if (Scenario() == kWriteSession) outcomes += "; transaction lost " + std::to_string(lost);
  std::printf("%s, %s session: %d points (stride %ld) of %ld allocations; first call to fail%s; heap %s\n",
              Kind() == FailingAllocator::kC ? "C allocations" : "operator new",
              Scenario() == kQuerySession ? "query" : "write", sweep.nPoints, sweep.nStride, clean.nRequests,
              outcomes.c_str(), heapExact ? "compared" : "not compared (glibc's thread cache is on)");
}

INSTANTIATE_TEST_SUITE_P(Kinds, QuilletOutOfMemory,
                         ::testing::Combine(::testing::Values(FailingAllocator::kC, FailingAllocator::kCxx),
                                            ::testing::Values(kQuerySession, kWriteSession)),
                         [](const ::testing::TestParamInfo<std::tuple<int, EnScenario>>& info) {
                           return std::string(std::get<0>(info.param) == FailingAllocator::kC ? "CAllocations"
                                                                                              : "OperatorNew") +
                                  (std::get<1>(info.param) == kQuerySession ? "QuerySession" : "WriteSession");
                         });

}  // namespace
}  // namespace quillet_test
