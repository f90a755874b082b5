// TpIdlePool: objects given back are taken again instead of new ones, and no
// more than the pool keeps stay alive once they are all given back.
#include "imageprocessing/IdlePool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <vector>

#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace {

// Counts its constructions and destructions; a construction can be made to
// find no memory.
struct StCounted {
  static int s_nBuilt;
  static int s_nDeleted;
  static bool s_bNoMemory;
  StCounted() { ++s_nBuilt; }
  ~StCounted() { ++s_nDeleted; }
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return s_bNoMemory ? nullptr : ::operator new(size, std::nothrow);
  }
  static void operator delete(void* p) noexcept { ::operator delete(p); }
  static int Alive() { return s_nBuilt - s_nDeleted; }
};
int StCounted::s_nBuilt = 0;
int StCounted::s_nDeleted = 0;
bool StCounted::s_bNoMemory = false;

constexpr size_t kKept = 3;
using ClPool = TpIdlePool<StCounted, kKept>;

class IdlePool : public testing::Test {
 protected:
  void SetUp() override {
    StCounted::s_nBuilt = 0;
    StCounted::s_nDeleted = 0;
    StCounted::s_bNoMemory = false;
  }
};

// n objects in use at once, then all given back: min(n, 3) stay alive, and
// taking n again builds only the ones beyond them. The pool's end deletes
// the rest.
TEST_F(IdlePool, GivingBackMoreThanItKeepsDeletesTheRest) {
  const struct {
    int nInUse;
    int nAliveAfterGivingBack;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {7, 3}};
  for (const auto& c : cases) {
    SetUp();
    {
      ClPool pool;
      std::vector<StCounted*> taken;
      for (int i = 0; i < c.nInUse; ++i) taken.push_back(pool.Take());
      EXPECT_EQ(StCounted::s_nBuilt, c.nInUse) << c.nInUse << " in use";
      for (StCounted* object : taken) pool.Give(object);
      EXPECT_EQ(StCounted::Alive(), c.nAliveAfterGivingBack) << c.nInUse << " in use";

      // The same number again: only the ones deleted are built again.
      taken.clear();
      for (int i = 0; i < c.nInUse; ++i) taken.push_back(pool.Take());
      EXPECT_EQ(StCounted::s_nBuilt, c.nInUse + (c.nInUse - c.nAliveAfterGivingBack)) << c.nInUse << " in use";
      for (StCounted* object : taken) pool.Give(object);
      EXPECT_EQ(StCounted::Alive(), c.nAliveAfterGivingBack) << c.nInUse << " in use";
    }
    EXPECT_EQ(StCounted::Alive(), 0) << c.nInUse << " in use: the pool's end";
  }
}

// An object given back is the next one taken.
TEST_F(IdlePool, TheObjectGivenBackIsTakenAgain) {
  ClPool pool;
  StCounted* first = pool.Take();
  pool.Give(first);
  StCounted* again = pool.Take();
  EXPECT_EQ(again, first);
  EXPECT_EQ(StCounted::s_nBuilt, 1);
  pool.Give(again);
}

// No memory for a new object: ClExBadAlloc, and the pool still serves.
TEST_F(IdlePool, NoMemoryForANewObjectThrowsBadAlloc) {
  ClPool pool;
  StCounted::s_bNoMemory = true;
  int code = 0;
  try {
    pool.Take();
  } catch (const ClException& e) {
    code = e.GetCode();
  }
  EXPECT_EQ(code, ZRC_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(StCounted::s_nBuilt, 0);
  StCounted::s_bNoMemory = false;
  StCounted* object = pool.Take();
  ASSERT_NE(object, nullptr);
  pool.Give(object);
  EXPECT_EQ(StCounted::Alive(), 1);
}

}  // namespace
