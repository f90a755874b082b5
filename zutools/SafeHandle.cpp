#include "zutools/SafeHandle.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

namespace {

const char kSourceFile[] = "SafeHandle";

constexpr uintptr_t kRecordSize = sizeof(ClSafeHandleRecord);
// Address space is reserved in ranges that double from the first size up to
// the largest; a reservation that fails is tried again at half the size, down
// to one page.
constexpr size_t kFirstReservation = size_t{2} << 20;
constexpr size_t kLargestReservation = size_t{64} << 30;
// Runs of accessible pages that splitting may make; each costs the process up
// to two memory mappings, of which the system allows only so many.
constexpr size_t kMostOpenRuns = 64;

struct ClRange {
  uintptr_t begin;
  size_t size;
};

// Records are carved in address order, one after the other, from address
// space reserved without access; a page is made writable when carving reaches
// it. Once no record on a page is live and none will be carved from it any
// more, the page's memory goes back to the system. No reserved range is given
// back while records may still be in use, so no address is handed out twice
// and a value kept after its handle was destroyed is never the address of a
// newer record. Only live records are read: a handle is looked up in the set
// of live records first.
//
// A page given back is also made inaccessible where that does not split the
// memory mapping around it, or splits it while there are fewer than
// kMostOpenRuns runs of accessible pages: with handles kept on every other
// page, protecting each page between them would cost two mappings per handle
// until the system's limit on mappings made every mmap of the process fail.
//
// Built in static storage on first use and never destroyed: usable whatever
// the order in which statics are built, also from an application's destructor
// that runs after this library's statics are gone.
struct ClRegistry {
  std::mutex mutex;
  std::set<const void*> records;        // the live records
  std::vector<ClRange> ranges;          // every reservation
  std::map<uintptr_t, uintptr_t> open;  // accessible pages: begin -> end of each run
  uintptr_t next = 0;                   // the next record to carve
  uintptr_t pageEnd = 0;                // end of the page carved from (0: none yet)
  uintptr_t fresh = 0;                  // the first page of the latest range never used
  uintptr_t rangeEnd = 0;               // end of the latest range
  size_t reservation = kFirstReservation;
};

ClRegistry& Registry() {
  alignas(ClRegistry) static unsigned char storage[sizeof(ClRegistry)];
  static ClRegistry* const registry = new (storage) ClRegistry();
  return *registry;
}

uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

void* Address(uintptr_t at) {
  return reinterpret_cast<void*>(at);
}

// Whether a live record lies on the page at begin.
bool HasLiveRecord(const ClRegistry& registry, uintptr_t begin) {
  const auto it = registry.records.lower_bound(Address(begin));
  return it != registry.records.end() && reinterpret_cast<uintptr_t>(*it) < begin + PageSize();
}

using Runs = std::map<uintptr_t, uintptr_t>;

// The run of accessible pages that holds page, or open.end().
Runs::iterator RunOf(ClRegistry& registry, uintptr_t page) {
  auto run = registry.open.upper_bound(page);
  if (run == registry.open.begin()) return registry.open.end();
  --run;
  return page < run->second ? run : registry.open.end();
}

// Whether the page at begin is accessible, holds no live record and is not
// the page carved from.
bool IsIdleAndOpen(ClRegistry& registry, uintptr_t begin) {
  return begin + PageSize() != registry.pageEnd && !HasLiveRecord(registry, begin) &&
         RunOf(registry, begin) != registry.open.end();
}

// Makes the idle page at begin inaccessible when it lies at an end of its
// run, or inside one while fewer than kMostOpenRuns runs exist. A failure
// leaves the page accessible; it is never read again all the same.
bool Close(ClRegistry& registry, uintptr_t begin) {
  const uintptr_t end = begin + PageSize();
  Runs::iterator run = RunOf(registry, begin);
  if (run == registry.open.end()) return false;
  if (run->first != begin && run->second != end) {
    if (registry.open.size() >= kMostOpenRuns) return false;
    Runs::iterator upper;
    try {
      upper = registry.open.emplace_hint(std::next(run), end, run->second);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (mprotect(Address(begin), PageSize(), PROT_NONE) != 0) {
      registry.open.erase(upper);
      return false;
    }
    run->second = begin;
    return true;
  }
  if (mprotect(Address(begin), PageSize(), PROT_NONE) != 0) return false;
  if (run->first == begin && run->second == end) {
    registry.open.erase(run);
  } else if (run->first == begin) {
    // The run now begins one page later; its node is moved, not allocated.
    auto node = registry.open.extract(run);
    node.key() = end;
    registry.open.insert(std::move(node));
  } else {
    run->second = begin;
  }
  return true;
}

// Returns the memory of the idle page at begin to the system and closes it,
// then the idle pages next to it that it kept open; all stay reserved.
void ReleasePage(ClRegistry& registry, uintptr_t begin) {
  madvise(Address(begin), PageSize(), MADV_DONTNEED);
  if (!Close(registry, begin)) return;
  for (uintptr_t below = begin - PageSize(); IsIdleAndOpen(registry, below) && Close(registry, below);
       below -= PageSize()) {
  }
  for (uintptr_t above = begin + PageSize(); IsIdleAndOpen(registry, above) && Close(registry, above);
       above += PageSize()) {
  }
}

// Reserves a new range as the latest one. std::bad_alloc when no address
// space can be had; the registry is then unchanged.
void Reserve(ClRegistry& registry) {
  registry.ranges.reserve(registry.ranges.size() + 1);
  for (size_t size = registry.reservation; size >= PageSize(); size /= 2) {
    void* range = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) continue;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(range);
    registry.ranges.push_back({begin, size});
    registry.fresh = begin;
    registry.rangeEnd = begin + size;
    registry.reservation = std::min(size * 2, kLargestReservation);
    return;
  }
  throw std::bad_alloc();
}

// Makes room for a record at registry.next: moves on to a fresh page when the
// current one is full, and gives the full one back when nothing on it is
// live. std::bad_alloc when no page can be had; the registry then carves as
// before.
void MakeRoom(ClRegistry& registry) {
  if (registry.pageEnd != 0 && registry.next + kRecordSize <= registry.pageEnd) return;
  if (registry.fresh == registry.rangeEnd) Reserve(registry);
  const uintptr_t page = registry.fresh;
  // The page joins the run of the page before it, or starts one.
  Runs::iterator run = RunOf(registry, page - PageSize());
  const bool joins = run != registry.open.end() && run->second == page;
  if (!joins) run = registry.open.emplace(page, page).first;
  if (mprotect(Address(page), PageSize(), PROT_READ | PROT_WRITE) != 0) {
    if (!joins) registry.open.erase(run);
    throw std::bad_alloc();
  }
  run->second = page + PageSize();
  const uintptr_t full = registry.pageEnd;
  registry.next = page;
  registry.pageEnd = page + PageSize();
  registry.fresh = registry.pageEnd;
  if (full != 0 && !HasLiveRecord(registry, full - PageSize())) ReleasePage(registry, full - PageSize());
}

// Gives the reserved ranges back when the library is unloaded (or the process
// ends) and no record is live; the registry itself stays usable. With a live
// record everything stays, as a later call may still use it.
struct ClRangeRelease {
  ~ClRangeRelease() {
    ClRegistry& registry = Registry();
    std::vector<ClRange> ranges;
    {
      std::lock_guard<std::mutex> lock(registry.mutex);
      if (!registry.records.empty()) return;
      ranges.swap(registry.ranges);
      registry.open.clear();
      registry.next = 0;
      registry.pageEnd = 0;
      registry.fresh = 0;
      registry.rangeEnd = 0;
      registry.reservation = kFirstReservation;
    }
    for (const ClRange& range : ranges) munmap(Address(range.begin), range.size);
  }
} g_rangeRelease;

bool SignaturesMatch(const ClSafeHandleRecord& record, const char* const* signatures) {
  if (signatures == nullptr) return false;
  // Compared within the fields: a record without a NUL matches nothing.
  const size_t field = sizeof record.m_szSignatureFront;
  for (; *signatures != nullptr; ++signatures) {
    const size_t length = std::strlen(*signatures);
    if (length >= field) continue;
    if (std::memcmp(record.m_szSignatureFront, *signatures, length + 1) == 0 &&
        std::memcmp(record.m_szSignatureBack, *signatures, length + 1) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace SafeHandleDetail {

ClSafeHandleRecord* NewRecord(void* object, const char* signature) {
  ClRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  try {
    MakeRoom(registry);
    registry.records.insert(Address(registry.next));
  } catch (const std::bad_alloc&) {
    throw ClExBadAlloc();
  }
  ClSafeHandleRecord* record = new (Address(registry.next)) ClSafeHandleRecord();
  registry.next += kRecordSize;
  std::strncpy(record->m_szSignatureFront, signature, sizeof record->m_szSignatureFront - 1);
  std::strncpy(record->m_szSignatureBack, signature, sizeof record->m_szSignatureBack - 1);
  record->m_pObject = object;
  return record;
}

void FreeRecord(ClSafeHandleRecord* record) noexcept {
  ClRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.records.erase(record) == 0) return;
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  const uintptr_t page = reinterpret_cast<uintptr_t>(record) & ~(PageSize() - 1);
  // The page carved from stays until carving moves on.
  if (page + PageSize() != registry.pageEnd && !HasLiveRecord(registry, page)) ReleasePage(registry, page);
}

void* GetObject(void* handle, const char* const* signatures) {
  if (handle == nullptr) throw ClExVelmora(ZRC_ERROR_NO_HANDLE, kSourceFile, __LINE__);
  ClRegistry& registry = Registry();
  void* object = nullptr;
  {
    // Read under the lock: a record destroyed meanwhile may lose its page.
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.records.count(handle) != 0) {
      const ClSafeHandleRecord* record = static_cast<const ClSafeHandleRecord*>(handle);
      if (SignaturesMatch(*record, signatures)) object = record->m_pObject;
    }
  }
  if (object == nullptr) throw ClExVelmora(ZRC_ERROR_INVALID_HANDLE, kSourceFile, __LINE__);
  return object;
}

bool IsLive(const void* handle) noexcept {
  ClRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.records.count(handle) != 0;
}

}  // namespace SafeHandleDetail
