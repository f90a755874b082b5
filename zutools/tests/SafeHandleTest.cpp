// Handle records that cannot be had: a failed allocation or no address space
// left ends the creation with -102 and leaves nothing behind; and records kept
// on every other page cost the process few memory mappings. Every record is
// made in a child process, so each child starts without reserved address
// space.
#include "zutools/SafeHandle.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "testsupport/FailingAllocator.h"
#include "testsupport/SanitizerBuild.h"
#include "zutools/StatusCodes.h"
#include "zutools/tests/ExceptionCode.h"

namespace {

const char* const kSignatures[] = {"TESTSIG", nullptr};

int g_objects = 0;

struct ClCounted {
  ClCounted() { ++g_objects; }
  ~ClCounted() { --g_objects; }
  int ReleaseResources() noexcept { return ZRC_SUCCESS; }
};

struct StOutcome {
  int nFirst = 1;           // the code of the first creation
  bool bUntouched = false;  // its handle variable kept its value
  int nObjectsLeft = -1;    // objects alive after it
  int nSecond = 1;          // the code of a creation after it, without failures
  bool bServes = false;     // that handle validates and is destroyed with 0
};

// A second creation works and its handle serves.
void SecondCreation(StOutcome& outcome) {
  void* handle = nullptr;
  outcome.nSecond = CodeOf([&] { SafeHandleCreate<ClCounted>(&handle, kSignatures[0]); });
  if (outcome.nSecond != ZRC_SUCCESS) return;
  const bool found = SafeHandleGetObject<ClCounted>(handle, kSignatures) != nullptr;
  outcome.bServes = found && SafeHandleDeleteStatus<ClCounted>(&handle, kSignatures) == ZRC_SUCCESS &&
                    handle == nullptr && g_objects == 0;
}

void CreateUnderFailure(void* record, void* /*context*/) {
  StOutcome& outcome = *static_cast<StOutcome*>(record);
  void* const marker = &outcome;
  void* handle = marker;
  outcome.nFirst = CodeOf([&] { SafeHandleCreate<ClCounted>(&handle, kSignatures[0]); });
  FailingAllocator::Disarm();
  outcome.bUntouched = handle == marker;
  outcome.nObjectsLeft = g_objects;
  if (outcome.nFirst == ZRC_SUCCESS) SafeHandleDeleteStatus<ClCounted>(&handle, kSignatures);
  SecondCreation(outcome);
}

TEST(SafeHandleRecords, EveryFailedAllocationOfACreationGivesMinus102AndLeavesNothing) {
  // The object, then those of the registry.
  long failAt = 1;
  for (; failAt < 20; ++failAt) {
    StOutcome outcome;
    const FailingAllocator::StChild child = FailingAllocator::RunInChild(
        failAt, FailingAllocator::kCxx, 30, CreateUnderFailure, nullptr, &outcome, sizeof outcome);
    ASSERT_TRUE(child.bReported) << "allocation " << failAt << ": " << child.sWhat;
    if (!child.bReached) {
      EXPECT_EQ(outcome.nFirst, ZRC_SUCCESS) << "without a failure";
      break;
    }
    EXPECT_EQ(outcome.nFirst, ZRC_ERROR_OUT_OF_MEMORY) << "allocation " << failAt;
    EXPECT_TRUE(outcome.bUntouched) << "allocation " << failAt;
    EXPECT_EQ(outcome.nObjectsLeft, 0) << "allocation " << failAt;
    EXPECT_EQ(outcome.nSecond, ZRC_SUCCESS) << "allocation " << failAt;
    EXPECT_TRUE(outcome.bServes) << "allocation " << failAt;
  }
  EXPECT_GE(failAt, 3) << "the object and at least one allocation of the registry";
}

long AddressSpaceBytes() {
  long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const int read = std::fscanf(statm, "%ld", &pages);
  std::fclose(statm);
  return read == 1 ? pages * sysconf(_SC_PAGESIZE) : -1;
}

struct StAddressSpace {
  StOutcome outcome;
  long nGrowth = -1;  // address space added by the failed creation
};

void CreateWithoutAddressSpace(void* record, void* /*context*/) {
  StAddressSpace& result = *static_cast<StAddressSpace*>(record);
  rlimit previous{};
  if (getrlimit(RLIMIT_AS, &previous) != 0) return;
  // No mapping can be added; the object comes from the heap as it is.
  const long before = AddressSpaceBytes();
  rlimit none = previous;
  none.rlim_cur = static_cast<rlim_t>(before);
  if (before <= 0 || setrlimit(RLIMIT_AS, &none) != 0) return;
  void* handle = nullptr;
  result.outcome.nFirst = CodeOf([&] { SafeHandleCreate<ClCounted>(&handle, kSignatures[0]); });
  result.nGrowth = AddressSpaceBytes() - before;
  setrlimit(RLIMIT_AS, &previous);
  result.outcome.bUntouched = handle == nullptr;
  result.outcome.nObjectsLeft = g_objects;
  SecondCreation(result.outcome);
}

TEST(SafeHandleRecords, NoAddressSpaceLeftGivesMinus102UntilThereIsSome) {
#if VLM_SANITIZER_BUILD
  GTEST_SKIP() << "the sanitizer runtime maps memory of its own and ends the process when it cannot";
#endif
  StAddressSpace result;
  const FailingAllocator::StChild child = FailingAllocator::RunInChild(
      0, FailingAllocator::kCxx, 30, CreateWithoutAddressSpace, nullptr, &result, sizeof result);
  ASSERT_TRUE(child.bReported) << child.sWhat;
  EXPECT_EQ(result.outcome.nFirst, ZRC_ERROR_OUT_OF_MEMORY);
  EXPECT_TRUE(result.outcome.bUntouched);
  EXPECT_EQ(result.outcome.nObjectsLeft, 0);
  EXPECT_EQ(result.nGrowth, 0);
  EXPECT_EQ(result.outcome.nSecond, ZRC_SUCCESS);
  EXPECT_TRUE(result.outcome.bServes);
}

int MappingCount() {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return -1;
  int lines = 0;
  for (int c = std::fgetc(maps); c != EOF; c = std::fgetc(maps)) lines += c == '\n';
  std::fclose(maps);
  return lines;
}

// How many mappings hold the given addresses.
int MappingsHolding(const std::vector<uintptr_t>& addresses) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return -1;
  std::set<unsigned long> holding;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long begin = 0;
    unsigned long end = 0;
    if (std::sscanf(line, "%lx-%lx", &begin, &end) != 2) continue;
    for (uintptr_t a : addresses) {
      if (a >= begin && a < end) holding.insert(begin);
    }
  }
  std::fclose(maps);
  return static_cast<int>(holding.size());
}

// Whether the page that holds address keeps memory of its own.
bool Resident(const void* address) {
  const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char in = 0;
  void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(size - 1));
  return mincore(page, size, &in) == 0 && (in & 1) != 0;
}

struct StKeptHandles {
  int nBefore = -1;    // mappings before
  int nWithKept = -1;  // mappings with the handles kept
  int nStale = 0;      // handles destroyed first on their page
  int nRefused = 0;    // of them, refused with -43
  int nResident = 0;   // of their pages, those that keep memory
  int nCreation = 1;   // a creation with the handles kept
  bool bKeptServe = false;
  int nAfter = -1;  // mappings holding the handles' pages once all are destroyed
  long nPages = 0;
};

constexpr int kKept = 2000;

// Keeps the first handle of every other page and destroys the others.
void KeepOnEveryOtherPage(void* record, void* /*context*/) {
  StKeptHandles& r = *static_cast<StKeptHandles*>(record);
  const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  r.nBefore = MappingCount();
  std::vector<void*> kept;
  std::vector<void*> stale;
  std::vector<uintptr_t> values;
  uintptr_t page = 0;
  while (static_cast<int>(kept.size()) < kKept) {
    void* handle = nullptr;
    SafeHandleCreate<ClCounted>(&handle, kSignatures[0]);
    values.push_back(reinterpret_cast<uintptr_t>(handle));
    if (reinterpret_cast<uintptr_t>(handle) / pageSize != page) {
      page = reinterpret_cast<uintptr_t>(handle) / pageSize;
      if (r.nPages++ % 2 == 0) {
        kept.push_back(handle);
        continue;
      }
      stale.push_back(handle);
    }
    SafeHandleDeleteStatus<ClCounted>(&handle, kSignatures);
  }
  r.nWithKept = MappingCount();
  for (void* value : stale) {
    ++r.nStale;
    r.nResident += Resident(value);
    r.nRefused += CodeOf([&] { SafeHandleGetObject<ClCounted>(value, kSignatures); }) == ZRC_ERROR_INVALID_HANDLE;
  }
  void* handle = nullptr;
  r.nCreation = CodeOf([&] { SafeHandleCreate<ClCounted>(&handle, kSignatures[0]); });
  if (r.nCreation == ZRC_SUCCESS) SafeHandleDeleteStatus<ClCounted>(&handle, kSignatures);
  r.bKeptServe = true;
  for (void*& value : kept) {
    r.bKeptServe = r.bKeptServe && SafeHandleGetObject<ClCounted>(value, kSignatures) != nullptr &&
                   SafeHandleDeleteStatus<ClCounted>(&value, kSignatures) == ZRC_SUCCESS;
  }
  r.bKeptServe = r.bKeptServe && g_objects == 0;
  r.nAfter = MappingsHolding(values);
}

TEST(SafeHandleRecords, HandlesKeptOnEveryOtherPageAddFewMappings) {
  // Protecting each page given back between the kept handles would cost two
  // mappings per handle, and the system's limit of 65,530 would be reached at
  // some 32,000 handles.
  constexpr int kMostNewMappings = 1000;
  StKeptHandles r;
  const FailingAllocator::StChild child =
      FailingAllocator::RunInChild(0, FailingAllocator::kCxx, 60, KeepOnEveryOtherPage, nullptr, &r, sizeof r);
  ASSERT_TRUE(child.bReported) << child.sWhat;
  ASSERT_GT(r.nBefore, 0);
  EXPECT_LT(r.nWithKept - r.nBefore, kMostNewMappings)
      << r.nBefore << " mappings before, " << r.nWithKept << " with " << kKept << " handles kept on every other page";
  // The pages between the kept handles hold no memory, and their stale
  // handles stay refused.
  EXPECT_GT(r.nStale, kKept - 2);
  EXPECT_EQ(r.nRefused, r.nStale);
  EXPECT_EQ(r.nResident, 0) << "of " << r.nStale << " pages given back";
  EXPECT_EQ(r.nCreation, ZRC_SUCCESS);
  EXPECT_TRUE(r.bKeptServe);
  // With the kept handles gone their pages close up again: a few mappings
  // for each reservation (the page carved from stays accessible).
  EXPECT_LT(r.nAfter, 10) << r.nAfter << " mappings hold the pages of the handles once all are destroyed";
  std::printf("%d handles kept on every other page of %ld: %d mappings, %d before; %d hold the pages afterwards\n",
              kKept, r.nPages, r.nWithKept, r.nBefore, r.nAfter);
}

}  // namespace
