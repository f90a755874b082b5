/*
 * Exercises the library's exported C functions through their status codes: the initialisation
 * count, creating and destroying handles, how every handle-taking export checks its handle, the
 * text-size protocol of the "Version" property, the refusals of the typed property calls, the
 * argument checks of the score request, the wide-character functions and the error-description
 * table. The Initialised fixture starts each test with one initialisation, and its TearDown
 * uninitialises until the library refuses, so no count carries over into the next test. WithHandle
 * adds one live handle and destroys it before that teardown. HandleExports() from the helper
 * header supplies the table of handle exports that the validation tests run over, one call per
 * export.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "velmorafakefingerdetectionkt10/VelmoraFakeFingerDetectionKT10.h"
#include "velmorafakefingerdetectionkt10/tests/HandleExports.h"
#include "zutools/StatusCodes.h"

namespace {

// Initialises the library for one test and takes back every initialisation.
class Initialised : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FD_KT10Initialize(nullptr), ZRC_SUCCESS); }
  void TearDown() override {
    // The loop ends only because Uninitialize refuses once the count reaches zero, which the
    // InitialisationCount test checks. Tests that initialised more often, or already
    // uninitialised, still end at zero.
    while (FD_KT10Uninitialize() == ZRC_SUCCESS) {
    }
  }
};

// One handle for the test, destroyed at its end when still there.
class WithHandle : public Initialised {
 protected:
  void SetUp() override {
    Initialised::SetUp();
    // The handle is created after the initialisation, and TearDown destroys it before
    // uninitialising, mirroring that order.
    ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&m_handle), ZRC_SUCCESS);
    ASSERT_NE(m_handle, nullptr);
  }
  void TearDown() override {
    if (m_handle != nullptr) {
      EXPECT_EQ(FD_KT10DestroyHandle(&m_handle), ZRC_SUCCESS);
    }
    Initialised::TearDown();
  }
  void* m_handle = nullptr;
};

// Trace of the count: a refusal at 0, then 1, 2, back to 1, creation still allowed at 1, then 0,
// and a refusal again at 0.
TEST(InitialisationCount, CountsUpAndDownAndRefusesOneUninitialiseTooMany) {
  EXPECT_EQ(FD_KT10Uninitialize(), ZRC_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(FD_KT10Initialize(nullptr), ZRC_SUCCESS);
  // A pointer that may not be dereferenceable is passed on purpose; success shows the argument is
  // ignored.
  EXPECT_EQ(FD_KT10Initialize(reinterpret_cast<const void*>(0x1234)), ZRC_SUCCESS) << "the argument is not read";
  EXPECT_EQ(FD_KT10Uninitialize(), ZRC_SUCCESS);
  void* handle = nullptr;
  EXPECT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&handle), ZRC_SUCCESS) << "still initialised once";
  EXPECT_EQ(FD_KT10DestroyHandle(&handle), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10Uninitialize(), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10Uninitialize(), ZRC_ERROR_NOT_INITIALIZED);
}

TEST(InitialisationCount, CreationNeedsInitialisation) {
  // The sentinel 0x1 reveals whether a refused creation wrote to the caller's variable.
  void* handle = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&handle), ZRC_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(handle, reinterpret_cast<void*>(0x1)) << "nothing stored";
  // And again after the last uninitialisation.
  ASSERT_EQ(FD_KT10Initialize(nullptr), ZRC_SUCCESS);
  ASSERT_EQ(FD_KT10Uninitialize(), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&handle), ZRC_ERROR_NOT_INITIALIZED);
}

TEST_F(Initialised, HandleOutlivesUninitialisation) {
  void* handle = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&handle), ZRC_SUCCESS);
  // The count is now zero, yet the handle created earlier must still answer and be destroyable.
  ASSERT_EQ(FD_KT10Uninitialize(), ZRC_SUCCESS);
  char buffer[16];
  unsigned int length = sizeof buffer;
  EXPECT_EQ(FD_KT10GetPropertyA(handle, "Version", buffer, &length), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10DestroyHandle(&handle), ZRC_SUCCESS);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(Initialised, CreationRefusesANullReference) {
  EXPECT_EQ(FD_KT10CreateFakeDetectionKT10Handle(nullptr), ZRC_ERROR_BAD_POINTER);
}

// A page the process may not touch at all, or only read.
class Page {
 public:
  // The page is mapped writable first and then narrowed to the requested protection.
  explicit Page(int protection) {
    m_pAddress = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    mprotect(m_pAddress, 4096, protection);
  }
  ~Page() { munmap(m_pAddress, 4096); }
  // The page start becomes the handle reference, so the export reads or writes exactly the
  // protected memory.
  void** Reference() const { return static_cast<void**>(m_pAddress); }
  // Write access is opened only for the store and then set back to read-only, so a Page treated
  // this way ends up readable whatever its constructor's protection was.
  void Store(void* value) {
    mprotect(m_pAddress, 4096, PROT_READ | PROT_WRITE);
    *Reference() = value;
    mprotect(m_pAddress, 4096, PROT_READ);
  }

 private:
  void* m_pAddress;
};

TEST_F(Initialised, HandleReferencesThatCannotBeAccessedAreRefused) {
  Page none(PROT_NONE);
  Page readOnly(PROT_READ);
  // Creation must write the new handle, so both a page it cannot touch and a read-only page are
  // refused.
  EXPECT_EQ(FD_KT10CreateFakeDetectionKT10Handle(none.Reference()), ZRC_ERROR_BAD_POINTER);
  EXPECT_EQ(FD_KT10CreateFakeDetectionKT10Handle(readOnly.Reference()), ZRC_ERROR_BAD_POINTER);
  EXPECT_EQ(FD_KT10DestroyHandle(none.Reference()), ZRC_ERROR_BAD_POINTER);
  // Behind a read-only reference, a null or foreign handle is refused as such.
  EXPECT_EQ(FD_KT10DestroyHandle(readOnly.Reference()), ZRC_ERROR_NO_HANDLE);
  int notAHandle = 0;
  // The address of an ordinary int is readable but is not a handle record.
  readOnly.Store(&notAHandle);
  EXPECT_EQ(FD_KT10DestroyHandle(readOnly.Reference()), ZRC_ERROR_INVALID_HANDLE);
  // A live handle behind a reference that cannot be written stays alive.
  void* handle = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&handle), ZRC_SUCCESS);
  readOnly.Store(handle);
  // Destroying would have to null the reference, which cannot be written. The refusal comes before
  // any destruction, as the next property call still succeeds.
  EXPECT_EQ(FD_KT10DestroyHandle(readOnly.Reference()), ZRC_ERROR_BAD_POINTER);
  char buffer[16];
  unsigned int length = sizeof buffer;
  EXPECT_EQ(FD_KT10GetPropertyA(handle, "Version", buffer, &length), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10DestroyHandle(&handle), ZRC_SUCCESS);
}

TEST_F(Initialised, DestroyingSetsTheVariableToNullAndASecondDestroySeesNull) {
  void* handle = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&handle), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10DestroyHandle(&handle), ZRC_SUCCESS);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(FD_KT10DestroyHandle(&handle), ZRC_ERROR_NO_HANDLE);
  // A null reference gives INVALID_PARAMETER here, while creation answers a null reference with
  // BAD_POINTER.
  EXPECT_EQ(FD_KT10DestroyHandle(nullptr), ZRC_ERROR_INVALID_PARAMETER);
}

TEST_F(Initialised, HandlesAreIndependent) {
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&a), ZRC_SUCCESS);
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&b), ZRC_SUCCESS);
  EXPECT_NE(a, b);
  // aCopy keeps the value that the destroy clears from a.
  void* aCopy = a;
  EXPECT_EQ(FD_KT10DestroyHandle(&a), ZRC_SUCCESS);
  char buffer[16];
  unsigned int length = sizeof buffer;
  EXPECT_EQ(FD_KT10GetPropertyA(b, "Version", buffer, &length), ZRC_SUCCESS);
  // The stale value is refused rather than used, while the other handle keeps working.
  EXPECT_EQ(FD_KT10GetPropertyA(aCopy, "Version", buffer, &length), ZRC_ERROR_INVALID_HANDLE);
  EXPECT_EQ(FD_KT10DestroyHandle(&b), ZRC_SUCCESS);
}

// An application's global that still holds a handle and an initialisation
// when the process ends: its destructor runs after main, built before any of
// the library's work was done. The results go to a pipe.
struct ClLateUser {
  // As a global, this destructor runs at process exit. In the parent process pipe stays -1, so it
  // does nothing there.
  ~ClLateUser() {
    if (pipe < 0) return;
    // Destroy runs before uninitialise, as a host would do, and both codes are sent together. By
    // the rules for static objects, any static the library constructs during these calls is
    // destroyed before this destructor runs.
    const int results[2] = {FD_KT10DestroyHandle(&handle), FD_KT10Uninitialize()};
    // A short write ends the child with status 3, which the parent's exit-status check catches.
    if (write(pipe, results, sizeof results) != static_cast<ssize_t>(sizeof results)) std::_Exit(3);
  }
  int pipe = -1;
  void* handle = nullptr;
} g_lateUser;

TEST(Exit, AGlobalDestroysItsHandleAndUninitialisesAtExit) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Forking keeps the exit-time behaviour in a child, away from the test process.
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Exit codes 1 and 2 tell the two setup failures apart.
    if (FD_KT10Initialize(nullptr) != ZRC_SUCCESS) std::_Exit(1);
    if (FD_KT10CreateFakeDetectionKT10Handle(&g_lateUser.handle) != ZRC_SUCCESS) std::_Exit(2);
    // The pipe is armed last, so the destructor only reports after a successful setup.
    g_lateUser.pipe = fds[1];
    // std::exit runs static destructors, g_lateUser's among them.
    std::exit(0);
  }
  // Closing the parent's write end lets read see end-of-file if the child dies without writing.
  close(fds[1]);
  // Non-zero defaults make a missing report fail the checks below.
  int results[2] = {1, 1};
  const ssize_t n = read(fds[0], results, sizeof results);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(n, static_cast<ssize_t>(sizeof results));
  EXPECT_EQ(results[0], ZRC_SUCCESS) << "destroy";
  EXPECT_EQ(results[1], ZRC_SUCCESS) << "uninitialise";
}

// ---- Handle validation of every handle export ------------------------------

TEST_F(WithHandle, EveryHandleExportRefusesWhatIsNoLiveHandle) {
  // Forged: a byte-for-byte copy of a live record at another address.
  unsigned char forged[24];
  // The 24 bytes are the whole record, two 8-byte signatures around the object pointer. The copy
  // is identical but lies at another address.
  std::memcpy(forged, m_handle, sizeof forged);
  // Aligned like a record, with the first twelve bytes non-zero and the rest zero.
  alignas(8) unsigned char random[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  void* destroyed = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&destroyed), ZRC_SUCCESS);
  void* destroyedValue = destroyed;
  ASSERT_EQ(FD_KT10DestroyHandle(&destroyed), ZRC_SUCCESS);

  struct Case {
    const char* what;
    void* handle;
    int expected;
  };
  // Only null gives NO_HANDLE. Every other value must give INVALID_HANDLE, including address 0x10,
  // where the call has to return rather than fault.
  const Case cases[] = {{"null", nullptr, ZRC_ERROR_NO_HANDLE},
                        {"destroyed", destroyedValue, ZRC_ERROR_INVALID_HANDLE},
                        {"forged copy", forged, ZRC_ERROR_INVALID_HANDLE},
                        {"random memory", random, ZRC_ERROR_INVALID_HANDLE},
                        {"unmapped address", reinterpret_cast<void*>(0x10), ZRC_ERROR_INVALID_HANDLE}};
  // Each export wrapper is called with each case. The DestroyHandle wrapper passes the address of
  // its own copy, so no test variable is cleared.
  for (const StHandleExport& e : HandleExports()) {
    for (const Case& c : cases) EXPECT_EQ(e.call(c.handle), c.expected) << e.name << " with a " << c.what << " handle";
  }
}

TEST_F(WithHandle, EveryHandleExportRefusesAChangedSignatureByte) {
  // The record: "FD_KT10\0", the object pointer, "FD_KT10\0".
  unsigned char* record = static_cast<unsigned char*>(m_handle);
  // Three bytes of each signature: the first letter, the last character and the terminator; bytes
  // 8 to 15, the pointer, stay untouched. XOR 0x20 turns 'F' into 'f', so the check must not
  // ignore case.
  const size_t positions[] = {0, 6, 7, 16, 22, 23};
  for (const StHandleExport& e : HandleExports()) {
    for (size_t at : positions) {
      record[at] ^= 0x20;
      EXPECT_EQ(e.call(m_handle), ZRC_ERROR_INVALID_HANDLE) << e.name << ", byte " << at;
      // The byte is restored before the next export, so each call sees exactly one changed byte.
      record[at] ^= 0x20;
    }
  }
  // Nothing was changed by the refused calls.
  char buffer[16];
  unsigned int length = sizeof buffer;
  EXPECT_EQ(FD_KT10GetPropertyA(m_handle, "Version", buffer, &length), ZRC_SUCCESS);
}

// ---- The "Version" property -------------------------------------------------

TEST_F(WithHandle, VersionThroughTheTextSizeProtocol) {
  unsigned int length = 0;
  // With a null buffer and a zero length, the size check answers first and reports the size
  // needed: "1.0.1126.0" is 10 characters plus the NUL, 11.
  EXPECT_EQ(FD_KT10GetPropertyA(m_handle, "Version", nullptr, &length), ZRC_ERROR_TEMPLATE_SIZE);
  EXPECT_EQ(length, 11u) << "the size needed, NUL included";

  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // One byte short is refused with nothing written and the required length reported.
  length = 10;
  EXPECT_EQ(FD_KT10GetPropertyA(m_handle, "Version", buffer, &length), ZRC_ERROR_TEMPLATE_SIZE);
  EXPECT_EQ(length, 11u);
  EXPECT_EQ(buffer[0], '#') << "nothing written when too small";

  length = 11;
  EXPECT_EQ(FD_KT10GetPropertyA(m_handle, "Version", buffer, &length), ZRC_SUCCESS);
  EXPECT_STREQ(buffer, "1.0.1126.0");
  EXPECT_EQ(length, 11u);

  // A larger buffer of 16 succeeds, the length becomes the 11 bytes used, and buffer[11] stays
  // '#', so nothing is written past the NUL.
  length = sizeof buffer;
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(FD_KT10GetPropertyA(m_handle, "vERSION", buffer, &length), ZRC_SUCCESS) << "names ignore case";
  EXPECT_STREQ(buffer, "1.0.1126.0");
  EXPECT_EQ(length, 11u) << "the size used, not the size given";
  EXPECT_EQ(buffer[11], '#');

  length = 11;
  // A null buffer with a sufficient length is a bad pointer, unlike the too-small case above,
  // which reports a size.
  EXPECT_EQ(FD_KT10GetPropertyA(m_handle, "Version", nullptr, &length), ZRC_ERROR_BAD_POINTER);
}

TEST_F(WithHandle, PropertyCallsAndTheirCodes) {
  char buffer[16];
  unsigned int length = sizeof buffer;
  int32_t longValue = 5;
  double doubleValue = 5.0;
  struct Case {
    const char* what;
    int status;
    int expected;
  };
  // Every call runs while the array is initialised, in order, before any check. The read-only
  // check comes before the null-value check in SetPropertyA, and asking for a text property as a
  // number gives INVALID_PARAMETER.
  const Case cases[] = {
      {"GetPropertyA null name", FD_KT10GetPropertyA(m_handle, nullptr, buffer, &length), ZRC_ERROR_INVALID_PARAMETER},
      {"GetPropertyA unknown", FD_KT10GetPropertyA(m_handle, "Versions", buffer, &length), ZRC_ERROR_UNKNOWN_PARAMETER},
      {"GetPropertyA null length", FD_KT10GetPropertyA(m_handle, "Version", buffer, nullptr),
       ZRC_ERROR_TEMPLATE_SIZE_PTR},
      {"SetPropertyA read-only", FD_KT10SetPropertyA(m_handle, "Version", "2.0"), ZRC_ERROR_PARAM_IS_READONLY},
      {"SetPropertyA null value", FD_KT10SetPropertyA(m_handle, "Version", nullptr), ZRC_ERROR_PARAM_IS_READONLY},
      {"SetPropertyA null name", FD_KT10SetPropertyA(m_handle, nullptr, "2.0"), ZRC_ERROR_INVALID_PARAMETER},
      {"SetPropertyA unknown", FD_KT10SetPropertyA(m_handle, "x", "2.0"), ZRC_ERROR_UNKNOWN_PARAMETER},
      {"GetPropertyLongA text", FD_KT10GetPropertyLongA(m_handle, "Version", &longValue), ZRC_ERROR_INVALID_PARAMETER},
      {"GetPropertyLongA null value", FD_KT10GetPropertyLongA(m_handle, "Version", nullptr),
       ZRC_ERROR_INVALID_PARAMETER},
      {"GetPropertyLongA unknown", FD_KT10GetPropertyLongA(m_handle, "x", &longValue), ZRC_ERROR_UNKNOWN_PARAMETER},
      {"SetPropertyLongA text", FD_KT10SetPropertyLongA(m_handle, "Version", 1), ZRC_ERROR_INVALID_PARAMETER},
      {"SetPropertyLongA null name", FD_KT10SetPropertyLongA(m_handle, nullptr, 1), ZRC_ERROR_INVALID_PARAMETER},
      {"GetPropertyDoubleA text", FD_KT10GetPropertyDoubleA(m_handle, "Version", &doubleValue),
       ZRC_ERROR_INVALID_PARAMETER},
      {"GetPropertyDoubleA unknown", FD_KT10GetPropertyDoubleA(m_handle, "x", &doubleValue),
       ZRC_ERROR_UNKNOWN_PARAMETER},
      {"SetPropertyDoubleA text", FD_KT10SetPropertyDoubleA(m_handle, "Version", 1.0), ZRC_ERROR_INVALID_PARAMETER},
      {"SetPropertyDoubleA unknown", FD_KT10SetPropertyDoubleA(m_handle, "x", 1.0), ZRC_ERROR_UNKNOWN_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  // The refused getters left their outputs untouched.
  EXPECT_EQ(longValue, 5);
  EXPECT_EQ(doubleValue, 5.0);
  length = sizeof buffer;
  ASSERT_EQ(FD_KT10GetPropertyA(m_handle, "Version", buffer, &length), ZRC_SUCCESS);
  EXPECT_STREQ(buffer, "1.0.1126.0") << "unchanged by the refused setters";
}

// ---- Score request ------------------------------------------------------------

TEST_F(WithHandle, ScoreRequestChecksItsArgumentsAndLeavesTheScoreOnFailure) {
  // One uniform 1600 x 1600 buffer serves as both image and mask.
  std::vector<unsigned char> image(1600 * 1600, 230);
  const unsigned char* p = image.data();
  double score = 42.0;
  struct Case {
    const char* what;
    int width, height;
    const unsigned char *image, *mask;
    double* score;
  };
  // Only 1600 x 1600 is accepted: one pixel more or less in either direction, or 0 x 0, is refused
  // like a null pointer.
  const Case cases[] = {{"null image", 1600, 1600, nullptr, p, &score}, {"null mask", 1600, 1600, p, nullptr, &score},
                        {"null score", 1600, 1600, p, p, nullptr},      {"width 1601", 1601, 1600, p, p, &score},
                        {"height 1599", 1600, 1599, p, p, &score},      {"0 x 0", 0, 0, p, p, &score}};
  for (const Case& c : cases) {
    EXPECT_EQ(FD_KT10GetFakeFingerDetectionScore(m_handle, c.width, c.height, c.image, c.mask, c.score),
              ZRC_ERROR_INVALID_PARAMETER)
        << c.what;
    // A refused request leaves the caller's score as it was.
    EXPECT_EQ(score, 42.0) << c.what;
  }
}

TEST_F(WithHandle, ScoreOfAnImageWithoutFingersIsMinusOne) {
  std::vector<unsigned char> image(1600 * 1600, 230);
  // The copy lets the test prove that neither buffer was modified.
  const std::vector<unsigned char> copy = image;
  double score = 42.0;
  EXPECT_EQ(FD_KT10GetFakeFingerDetectionScore(m_handle, 1600, 1600, image.data(), image.data(), &score), ZRC_SUCCESS);
  // A uniform image with no finger scores exactly -1.
  EXPECT_EQ(score, -1.0);
  EXPECT_EQ(image, copy) << "the caller's buffers are not written";
}

// ---- Functions without a handle ----------------------------------------------

TEST(WideFunctions, AreNotSupported) {
  wchar_t buffer[4];
  unsigned int length = 4;
  int32_t longValue = 0;
  double doubleValue = 0.0;
  // Even all-null arguments give UNSUPPORTED_FEATURE, so no argument is checked and the length
  // stays 4.
  EXPECT_EQ(FD_KT10GetPropertyW(nullptr, nullptr, nullptr, nullptr), ZRC_ERROR_UNSUPPORTED_FEATURE);
  EXPECT_EQ(FD_KT10GetPropertyW(nullptr, L"Version", buffer, &length), ZRC_ERROR_UNSUPPORTED_FEATURE);
  EXPECT_EQ(FD_KT10SetPropertyW(nullptr, nullptr, nullptr), ZRC_ERROR_UNSUPPORTED_FEATURE);
  EXPECT_EQ(FD_KT10GetPropertyLongW(nullptr, nullptr, &longValue), ZRC_ERROR_UNSUPPORTED_FEATURE);
  EXPECT_EQ(FD_KT10SetPropertyLongW(nullptr, nullptr, 1), ZRC_ERROR_UNSUPPORTED_FEATURE);
  EXPECT_EQ(FD_KT10GetPropertyDoubleW(nullptr, nullptr, &doubleValue), ZRC_ERROR_UNSUPPORTED_FEATURE);
  EXPECT_EQ(FD_KT10SetPropertyDoubleW(nullptr, nullptr, 1.0), ZRC_ERROR_UNSUPPORTED_FEATURE);
  EXPECT_EQ(length, 4u);
}

TEST(ErrorDescriptions, NarrowAndWideTextsOfTheTable) {
  struct Case {
    int code;
    const char* text;
    const wchar_t* wide;
  };
  // Known codes map to their own texts. Any other code, such as 7 or INT_MAX, gets the fallback
  // text.
  const Case cases[] = {
      {0, "No errors occurred.", L"No errors occurred."},
      {-2, "Prior initialization is necessary.", L"Prior initialization is necessary."},
      {-44, "One(or more) parameter(s) is(are) invalid.", L"One(or more) parameter(s) is(are) invalid."},
      {-101, "Internal error.", L"Internal error."},
      {-103, "The feature is currently not supported.", L"The feature is currently not supported."},
      {7, "Unknown error code.", L"Unknown error code."},
      {2147483647, "Unknown error code.", L"Unknown error code."},
  };
  for (const Case& c : cases) {
    // Non-null is asserted first, because comparing against a null pointer would be undefined.
    ASSERT_NE(FD_KT10GetErrorDescriptionA(c.code), nullptr);
    EXPECT_STREQ(FD_KT10GetErrorDescriptionA(c.code), c.text) << c.code;
    ASSERT_NE(FD_KT10GetErrorDescriptionW(c.code), nullptr);
    EXPECT_EQ(std::wcscmp(FD_KT10GetErrorDescriptionW(c.code), c.wide), 0) << c.code;
  }
  // Two calls return the same address, so the text lives in storage that outlasts the call.
  EXPECT_EQ(FD_KT10GetErrorDescriptionA(-44), FD_KT10GetErrorDescriptionA(-44)) << "constant text";
}

}  // namespace
