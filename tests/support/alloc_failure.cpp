// SPDX-License-Identifier: MIT
// Replacement global allocation functions that count and can fail.
#include "alloc_failure.h"

#include <atomic>   // counters shared by threaded tests
#include <cstdlib>  // std::malloc, std::free

#include "tevrin/strings.h"

// Clang links ThreadSanitizer's runtime statically, and that runtime defines
// the global allocation functions itself: under it the replacements below are
// left out, nothing is counted or failed, and InjectionReachesLibrary() is
// false, so the tests that need injection skip themselves.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEVRIN_TEST_RUNTIME_OWNS_NEW 1
#endif
#endif
#ifndef TEVRIN_TEST_RUNTIME_OWNS_NEW
#define TEVRIN_TEST_RUNTIME_OWNS_NEW 0
#endif

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gTotal{0};
// Allocations left before the armed failure; kDisarmed when none is armed.
constexpr std::size_t kDisarmed = static_cast<std::size_t>(-1);
std::atomic<std::size_t> gCountdown{kDisarmed};
std::atomic<bool> gFailed{false};
std::atomic<const void*> gLastAddress{nullptr};
std::atomic<std::size_t> gLastSize{0};

#if !TEVRIN_TEST_RUNTIME_OWNS_NEW
// True when this allocation is the armed failure.
bool ShouldFail() {
  std::size_t left = gCountdown.load(std::memory_order_relaxed);
  while (left != kDisarmed) {
    const std::size_t next = left == 0 ? kDisarmed : left - 1;
    if (gCountdown.compare_exchange_weak(left, next, std::memory_order_relaxed)) {
      if (left != 0) return false;
      gFailed.store(true, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

void* Allocate(std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  void* block = std::malloc(size != 0 ? size : 1);
  if (block != nullptr) {
    gLive.fetch_add(1, std::memory_order_relaxed);
    gTotal.fetch_add(1, std::memory_order_relaxed);
    gLastAddress.store(block, std::memory_order_relaxed);
    gLastSize.store(size, std::memory_order_relaxed);
  }
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  gLive.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
#endif

}  // namespace

#if !TEVRIN_TEST_RUNTIME_OWNS_NEW
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
#endif

namespace tevrin_test {

std::size_t LiveAllocations() { return gLive.load(std::memory_order_relaxed); }
std::size_t TotalAllocations() { return gTotal.load(std::memory_order_relaxed); }
Block LastAllocation() {
  return Block{gLastAddress.load(std::memory_order_relaxed), gLastSize.load(std::memory_order_relaxed)};
}

void FailAllocation(std::size_t k) {
  gFailed.store(false, std::memory_order_relaxed);
  gCountdown.store(k, std::memory_order_relaxed);
}

void StopFailing() { gCountdown.store(kDisarmed, std::memory_order_relaxed); }

bool FailureHappened() { return gFailed.load(std::memory_order_relaxed); }

bool InjectionReachesLibrary() {
  static const bool reaches = [] {
    FailAllocation(0);
    bool threw = false;
    try {
      Tevrin33::KXString probe;  // allocates inside the library
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    StopFailing();
    return threw;
  }();
  return reaches;
}

}  // namespace tevrin_test
