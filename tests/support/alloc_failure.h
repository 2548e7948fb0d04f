// SPDX-License-Identifier: MIT
// alloc_failure.h - counting and failing the process's global allocations.
//
// Linked into every test program, this replaces the global operator new and
// operator delete (single-object and array forms, plain and nothrow). It
// counts the blocks that are live and can make the k-th allocation from a
// chosen point throw std::bad_alloc (or return null from a nothrow form),
// which lets a test walk an operation through every one of its allocation
// failures. On platforms where the library's own allocations do not pass
// through the program's operator new (a Windows DLL has its own), the tests
// that need this skip themselves: see InjectionReachesLibrary().
#ifndef TEVRIN_TESTS_ALLOC_FAILURE_H
#define TEVRIN_TESTS_ALLOC_FAILURE_H

#include <cstddef>  // std::size_t
#include <cstdio>   // std::printf, the sweep's summary line
#include <new>      // std::bad_alloc

#include <gtest/gtest.h>

namespace tevrin_test {

// Blocks currently allocated through the global operator new (all forms).
std::size_t LiveAllocations();
// Allocations made since the program started.
std::size_t TotalAllocations();

// The most recent block obtained through the global operator new (any form):
// its address and the size asked for. Shows, for instance, that a buffer's
// recorded capacity is the size of the block behind it.
struct Block {
  const void* address;
  std::size_t size;
};
Block LastAllocation();

// The `k`-th allocation from now (0 = the next one) fails; every later one
// succeeds again. Only one failure is armed at a time.
void FailAllocation(std::size_t k);
// Disarms a failure that has not happened yet.
void StopFailing();
// Whether the armed failure has happened.
bool FailureHappened();

// Whether failures armed here reach allocations made inside the library.
bool InjectionReachesLibrary();

// One round of a sweep: runs an operation with one allocation armed to fail.
class FailurePoint {
 public:
  explicit FailurePoint(std::size_t k) : mK(k) {}

  // Runs `operation` with the round's allocation failing. Returns true when
  // the injected failure escaped from it as std::bad_alloc, false when it
  // completed (the operation makes fewer than k + 1 allocations). Live
  // allocations just before the operation are kept in LiveBefore().
  template <class Operation>
  bool Run(Operation&& operation) {
    mLiveBefore = LiveAllocations();
    FailAllocation(mK);
    try {
      operation();
    } catch (const std::bad_alloc&) {
      StopFailing();
      return mFailed = true;
    }
    StopFailing();
    return mFailed = false;
  }

  std::size_t K() const { return mK; }
  std::size_t LiveBefore() const { return mLiveBefore; }
  // Blocks allocated by the operation and still alive (negative: freed).
  long LiveChange() const { return static_cast<long>(LiveAllocations()) - static_cast<long>(mLiveBefore); }
  bool Failed() const { return mFailed; }

 private:
  std::size_t mK;
  std::size_t mLiveBefore = 0;
  bool mFailed = false;
};

// Calls `round(FailurePoint&)` for k = 0, 1, 2, ... until a round's Run
// completes without an injected failure. Each round builds its own objects,
// calls Run once and checks the state it documents after a failure; when the
// round returns, every allocation it made must be gone again (a leak fails
// the test). Returns the number of failure points exercised.
template <class Round>
std::size_t SweepAllocationFailures(Round&& round, std::size_t limit = 10000) {
  std::size_t k = 0;
  for (; k < limit; ++k) {
    const std::size_t liveAtStart = LiveAllocations();
    FailurePoint point(k);
    round(point);
    EXPECT_EQ(LiveAllocations(), liveAtStart) << "allocations leaked in the round failing allocation " << k;
    if (!point.Failed()) break;
  }
  EXPECT_LT(k, limit) << "the operation never completed";
  // One line per sweep; the CI's sweep summary adds these up.
  std::printf("[  SWEPT   ] %zu allocation failure points\n", k);
  return k;
}

}  // namespace tevrin_test

// Skips the current test where injected failures cannot reach the library.
#define TEVRIN_REQUIRE_ALLOCATION_INJECTION()                                         \
  do {                                                                                \
    if (!::tevrin_test::InjectionReachesLibrary())                                    \
      GTEST_SKIP() << "the library's allocations bypass this program's operator new"; \
  } while (0)

#endif  // TEVRIN_TESTS_ALLOC_FAILURE_H
