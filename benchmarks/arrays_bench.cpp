// SPDX-License-Identifier: MIT
// Pointer arrays: VArray and CVArray against std::vector<void*>.
#include <cstdint>  // std::uintptr_t
#include <vector>

#include "bench_pairs.h"
#include "tevrin/arrays.h"

namespace {

void* Item(unsigned int i) { return reinterpret_cast<void*>(std::uintptr_t{i} * 8 + 8); }
std::uintptr_t Bits(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// N = 16 .. 65,536, by factors of 16.
void Sizes(benchmark::internal::Benchmark* b) { b->RangeMultiplier(16)->Range(16, 65536); }
// Front insertion and removal are quadratic in N; 65,536 would take seconds.
void FrontSizes(benchmark::internal::Benchmark* b) { b->RangeMultiplier(16)->Range(16, 4096); }

unsigned int SizeOf(const benchmark::State& state) { return static_cast<unsigned int>(state.range(0)); }

CVArray FilledArray(unsigned int n) {
  CVArray array;
  for (unsigned int i = 0; i < n; ++i) array.Append(Item(i));
  return array;
}
std::vector<void*> FilledVector(unsigned int n) {
  std::vector<void*> vector;
  for (unsigned int i = 0; i < n; ++i) vector.push_back(Item(i));
  return vector;
}

// ---- Get / Set within the block ---------------------------------------------

// Three ways of walking the block, each run on both sides:
//  - plain: indexes 0 .. N-1 in order, reads summed, as a caller writes it;
//  - checked: the peer makes the same bounds test that VArray must make
//    (Get answers null past the block, Set grows it), the floor of that test;
//  - scattered: indexes in a fixed shuffled order, so that neither loop can
//    be vectorised and each access is measured on its own.
std::vector<unsigned int> Shuffled(unsigned int n) {
  std::vector<unsigned int> order(n);
  for (unsigned int i = 0; i < n; ++i) order[i] = i;
  std::uint32_t state = 12345;
  for (unsigned int i = n; i > 1; --i) {
    state = state * 1664525u + 1013904223u;
    const unsigned int j = state % i;
    const unsigned int t = order[i - 1];
    order[i - 1] = order[j];
    order[j] = t;
  }
  return order;
}

void GetOurs(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const CVArray array = FilledArray(n);
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (unsigned int i = 0; i < n; ++i) sum += Bits(array.Get(i));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void GetPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const std::vector<void*> vector = FilledVector(n);
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (unsigned int i = 0; i < n; ++i) sum += Bits(vector[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void GetCheckedPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const std::vector<void*> vector = FilledVector(n);
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (unsigned int i = 0; i < n; ++i) sum += Bits(i < vector.size() ? vector[i] : nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void GetScatteredOurs(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const CVArray array = FilledArray(n);
  const std::vector<unsigned int> order = Shuffled(n);
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (unsigned int i : order) sum += Bits(array.Get(i));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void GetScatteredPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const std::vector<void*> vector = FilledVector(n);
  const std::vector<unsigned int> order = Shuffled(n);
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (unsigned int i : order) sum += Bits(vector[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void GetScatteredCheckedPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const std::vector<void*> vector = FilledVector(n);
  const std::vector<unsigned int> order = Shuffled(n);
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (unsigned int i : order) sum += Bits(i < vector.size() ? vector[i] : nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
TEVRIN_PAIR("Array.Get", GetOurs, GetPeer, Sizes);
TEVRIN_PAIR("Array.Get.checked", GetOurs, GetCheckedPeer, Sizes);
TEVRIN_PAIR("Array.Get.scattered", GetScatteredOurs, GetScatteredPeer, Sizes);
TEVRIN_PAIR("Array.Get.scattered.checked", GetScatteredOurs, GetScatteredCheckedPeer, Sizes);

void SetOurs(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  VArray array;
  array.Set(n, nullptr);  // the block now holds more than n + 1 slots
  for (auto _ : state) {
    for (unsigned int i = 0; i < n; ++i) array.Set(i, Item(i));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void SetPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  std::vector<void*> vector(n + 1);
  for (auto _ : state) {
    for (unsigned int i = 0; i < n; ++i) vector[i] = Item(i);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// The growth path that a checked store needs, kept out of line as VArray's is.
__attribute__((noinline)) void GrowAndStore(std::vector<void*>& vector, unsigned int index, void* item) {
  vector.resize(((16u - 1) | (index + 1)) + 1);
  vector[index] = item;
}
void SetCheckedPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  std::vector<void*> vector(n + 1);
  for (auto _ : state) {
    for (unsigned int i = 0; i < n; ++i) {
      if (!vector.empty() && i < vector.size() - 1)
        vector[i] = Item(i);
      else
        GrowAndStore(vector, i, Item(i));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void SetScatteredOurs(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  VArray array;
  array.Set(n, nullptr);
  const std::vector<unsigned int> order = Shuffled(n);
  for (auto _ : state) {
    for (unsigned int i : order) array.Set(i, Item(i));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void SetScatteredPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  std::vector<void*> vector(n + 1);
  const std::vector<unsigned int> order = Shuffled(n);
  for (auto _ : state) {
    for (unsigned int i : order) vector[i] = Item(i);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
TEVRIN_PAIR("Array.Set", SetOurs, SetPeer, Sizes);
TEVRIN_PAIR("Array.Set.checked", SetOurs, SetCheckedPeer, Sizes);
TEVRIN_PAIR("Array.Set.scattered", SetScatteredOurs, SetScatteredPeer, Sizes);

// ---- Append from empty ----------------------------------------------------------

void AppendOurs(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  for (auto _ : state) {
    CVArray array;
    for (unsigned int i = 0; i < n; ++i) array.Append(Item(i));
    benchmark::DoNotOptimize(array.Get(0));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void AppendPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  for (auto _ : state) {
    std::vector<void*> vector;
    for (unsigned int i = 0; i < n; ++i) vector.push_back(Item(i));
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// The floor of granule growth: a block reallocated to the next multiple of 16
// slots every 16 appends, the old slots copied and the new ones nulled each
// time, as the documented growth requires.
void AppendFloor(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  for (auto _ : state) {
    void** items = nullptr;
    unsigned int size = 0;
    for (unsigned int i = 0; i < n; ++i) {
      if (i + 1 >= size) {
        const unsigned int target = ((16u - 1) | (i + 1)) + 1;
        void** block = new void*[target];
        for (unsigned int k = 0; k < size; ++k) block[k] = items[k];
        for (unsigned int k = size; k < target; ++k) block[k] = nullptr;
        delete[] items;
        items = block;
        size = target;
      }
      items[i] = Item(i);
    }
    benchmark::DoNotOptimize(items);
    delete[] items;
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// With the whole block obtained first (one Set past the end), no append grows.
void AppendPresizedOurs(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  for (auto _ : state) {
    CVArray array;
    array.Set(n, nullptr);
    for (unsigned int i = 0; i < n; ++i) array.Append(Item(i));
    benchmark::DoNotOptimize(array.Get(0));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void AppendPresizedPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  for (auto _ : state) {
    std::vector<void*> vector;
    vector.reserve(n + 1);
    for (unsigned int i = 0; i < n; ++i) vector.push_back(Item(i));
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
TEVRIN_PAIR("Array.Append", AppendOurs, AppendPeer, Sizes);
TEVRIN_PAIR("Array.Append.floor", AppendOurs, AppendFloor, Sizes);
TEVRIN_PAIR("Array.Append.presized", AppendPresizedOurs, AppendPresizedPeer, Sizes);

// ---- Front insertion and removal ----------------------------------------------------

// N insertions at index 0 into an array that starts empty.
void InsertFrontOurs(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  for (auto _ : state) {
    CVArray array;
    for (unsigned int i = 0; i < n; ++i) array.Insert(0, Item(i));
    benchmark::DoNotOptimize(array.Get(0));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void InsertFrontPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  for (auto _ : state) {
    std::vector<void*> vector;
    for (unsigned int i = 0; i < n; ++i) vector.insert(vector.begin(), Item(i));
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
TEVRIN_PAIR("Array.Insert0", InsertFrontOurs, InsertFrontPeer, FrontSizes);

// N removals at index 0 until empty; each iteration starts from a copy of an
// N-element array (one block copy on both sides).
void RemoveFrontOurs(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const CVArray full = FilledArray(n);
  for (auto _ : state) {
    CVArray array(full);
    for (unsigned int i = 0; i < n; ++i) array.Remove(0);
    benchmark::DoNotOptimize(array.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void RemoveFrontPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const std::vector<void*> full = FilledVector(n);
  for (auto _ : state) {
    std::vector<void*> vector(full);
    for (unsigned int i = 0; i < n; ++i) vector.erase(vector.begin());
    benchmark::DoNotOptimize(vector.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
TEVRIN_PAIR("Array.Remove0", RemoveFrontOurs, RemoveFrontPeer, FrontSizes);

// ---- Copy --------------------------------------------------------------------------

void CopyOurs(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const CVArray full = FilledArray(n);
  for (auto _ : state) {
    CVArray copy(full);
    benchmark::DoNotOptimize(copy.Get(0));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void CopyPeer(benchmark::State& state) {
  const unsigned int n = SizeOf(state);
  const std::vector<void*> full = FilledVector(n);
  for (auto _ : state) {
    std::vector<void*> copy(full);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
TEVRIN_PAIR("Array.Copy", CopyOurs, CopyPeer, Sizes);

}  // namespace
