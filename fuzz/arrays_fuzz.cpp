// SPDX-License-Identifier: MIT
// Fuzz target for VArray and CVArray: random Set, Insert, Remove, Append,
// Clear, copies, assignments and derived-class resizing on a few arrays,
// checked after every step against a model that holds every slot, the count
// and the slot count itself (granule rounding, growth only on demand, never
// shrinking unless asked).
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t, std::uint32_t, std::uint64_t, std::uintptr_t
#include <optional>
#include <vector>

#include "array_probe.h"
#include "fuzz_support.h"
#include "tevrin/arrays.h"

namespace {

using tevrin_test::ArrayProbe;

// Blocks larger than this are never asked for: the model still predicts
// whether such a request is refused, but an accepted one would only
// measure the machine's memory.
constexpr std::uint64_t kLargestBlock = 4096;

struct ArrayModel {
  std::uint32_t granularity = 16;
  std::vector<void*> slots;  // exactly the block: its size is the slot count
  std::uint32_t count = 0;
};

std::uint32_t RoundGranularity(std::uint32_t requested) {
  if (requested > 0x80000000u) return 0x80000000u;
  std::uint32_t g = 1;
  while (g < requested) g <<= 1;
  return g;
}

// The slot count that must hold more than `size` slots: the next multiple of
// the granularity strictly above it, computed wide so that an overflow shows.
std::uint64_t Target(const ArrayModel& m, std::uint64_t size) {
  return ((std::uint64_t{m.granularity} - 1) | size) + 1;
}

// What CheckSize does to the model; false when the block cannot exist.
bool ModelCheckSize(ArrayModel& m, std::uint64_t size, bool shrink) {
  const std::uint64_t target = Target(m, size);
  if (target > 0xFFFFFFFFu) return false;
  if (target > m.slots.size() || (shrink && target < m.slots.size())) m.slots.resize(target, nullptr);
  return true;
}

// Whether a request of `size` slots is safe to make for real: refused by the
// 32-bit limit, or small.
bool Affordable(const ArrayModel& m, std::uint64_t size) {
  const std::uint64_t target = Target(m, size);
  return target > 0xFFFFFFFFu || target <= kLargestBlock || target <= m.slots.size();
}

void* Pointer(std::uint8_t k) {
  // Never dereferenced: the arrays store addresses without touching them.
  return k == 0 ? nullptr : reinterpret_cast<void*>(static_cast<std::uintptr_t>(k) * 16);
}

class ArraysModel {
 public:
  enum class Op {
    Construct,  // with any granularity request
    Set,        // anywhere
    Get,        // past the block included
    Insert,     // anywhere up to one past the end
    Append,
    Remove,  // past the end included
    Clear,
    CopyConstruct,
    Assign,      // to itself included, across granularities
    CheckSize,   // as a derived class calls it, growing or shrinking
    PlainArray,  // an operation on the plain VArray
    DestroyThroughBase,
    ReadBack,
    Count
  };
  static constexpr tevrin_fuzz::Weighted<Op> kOperations[] = {
      {Op::Construct, 1}, {Op::Set, 1},       {Op::Get, 1},        {Op::Insert, 1},
      {Op::Append, 1},    {Op::Remove, 1},    {Op::Clear, 1},      {Op::CopyConstruct, 1},
      {Op::Assign, 1},    {Op::CheckSize, 1}, {Op::PlainArray, 1}, {Op::DestroyThroughBase, 1},
      {Op::ReadBack, 2},
  };

  explicit ArraysModel(tevrin_fuzz::OpReader& in) : mIn(in) {
    for (unsigned int i = 0; i < kArrays; ++i) mArrays[i].emplace();
    mVArray.emplace();
  }

  // Every operation names two of the CVArrays.
  void Apply(Op op) {
    const unsigned int a = mIn.Below(kArrays);
    const unsigned int b = mIn.Below(kArrays);
    switch (op) {
      case Op::Construct:
        return Construct(a);
      case Op::Set:
        return Set(a);
      case Op::Get:
        return Get(a);
      case Op::Insert:
        return Insert(a, false);
      case Op::Append:
        return Insert(a, true);
      case Op::Remove:
        return Remove(a);
      case Op::Clear:
        return Clear(a);
      case Op::CopyConstruct:
        return CopyConstruct(a, b);
      case Op::Assign:
        return Assign(a, b);
      case Op::CheckSize:
        return CheckSize(a);
      case Op::PlainArray:
        return PlainArray();
      case Op::DestroyThroughBase:
        return DestroyThroughBase(b);
      case Op::ReadBack:  // nothing but the Get of every slot that follows every operation
      case Op::Count:
        return;
    }
  }

  void Check() {
    for (unsigned int i = 0; i < kArrays; ++i) {
      CheckArray(*mArrays[i], mModels[i]);
      FUZZ_CHECK(mArrays[i]->Count() == mModels[i].count);
      FUZZ_CHECK(mModels[i].count == 0 || mModels[i].count < mModels[i].slots.size());
    }
    CheckArray(*mVArray, mVModel);
  }

 private:
  static constexpr unsigned int kArrays = 3;

  // An index near the ones in use, or one at the top of the 32-bit range.
  std::uint32_t Index(const ArrayModel& m) {
    if (mIn.Below(8) == 0) return 0xFFFFFFFFu - mIn.Below(40);
    return mIn.Below(static_cast<unsigned int>(m.slots.size() + 20));
  }

  std::uint32_t GranularityRequest() {
    switch (mIn.Below(4)) {
      case 0:
        return mIn.Below(3);
      case 1:
        return 0x80000000u - 1 + mIn.Below(3);  // around the largest power of two
      case 2:
        return 0xFFFFFFFFu;
      default:
        return mIn.Below(70);
    }
  }

  // ---- the operations ----

  void Construct(unsigned int a) {
    const std::uint32_t request = GranularityRequest();
    mArrays[a].emplace(request);
    mModels[a] = ArrayModel{};
    mModels[a].granularity = RoundGranularity(request);
  }

  // Set on the model and on `array`, unless the request is too large to make.
  void SetIn(VArray& array, ArrayModel& m, std::uint32_t index, void* item) {
    if (index == 0xFFFFFFFFu) {
      FUZZ_CHECK(!array.Set(index, item));
      return;
    }
    if (!Affordable(m, std::uint64_t{index} + 1)) return;
    const bool stored = ModelCheckSize(m, std::uint64_t{index} + 1, false);
    if (stored) m.slots[index] = item;
    FUZZ_CHECK(array.Set(index, item) == stored);
  }

  void Set(unsigned int a) {
    const std::uint32_t index = Index(mModels[a]);
    void* item = Pointer(mIn.Byte());
    SetIn(*mArrays[a], mModels[a], index, item);
  }

  void Get(unsigned int a) {
    const ArrayModel& m = mModels[a];
    const std::uint32_t index = Index(m);
    FUZZ_CHECK(mArrays[a]->Get(index) == (index < m.slots.size() ? m.slots[index] : nullptr));
  }

  // Insert, or Append: an insertion at the count.
  void Insert(unsigned int a, bool append) {
    ArrayModel& m = mModels[a];
    const std::uint32_t index = append ? m.count : mIn.Below(m.count + 3);
    void* item = Pointer(mIn.Byte());
    if (!Affordable(m, std::uint64_t{m.count} + 1)) return;
    bool inserted = false;
    if (index <= m.count && ModelCheckSize(m, std::uint64_t{m.count} + 1, false)) {
      for (std::uint32_t k = m.count; k > index; --k) m.slots[k] = m.slots[k - 1];
      m.slots[index] = item;
      ++m.count;
      inserted = true;
    }
    FUZZ_CHECK((append ? mArrays[a]->Append(item) : mArrays[a]->Insert(index, item)) == inserted);
  }

  // The vacated slot keeps its pointer.
  void Remove(unsigned int a) {
    ArrayModel& m = mModels[a];
    const std::uint32_t index = mIn.Below(m.count + 3);
    const bool removed = index < m.count;
    if (removed) {
      for (std::uint32_t k = index + 1; k < m.count; ++k) m.slots[k - 1] = m.slots[k];
      --m.count;
    }
    FUZZ_CHECK(mArrays[a]->Remove(index) == removed);
  }

  // Clear keeps the granularity.
  void Clear(unsigned int a) {
    mArrays[a]->Clear();
    mModels[a].slots.clear();
    mModels[a].count = 0;
  }

  void CopyConstruct(unsigned int a, unsigned int b) {
    if (a == b) return;
    mArrays[a].emplace(*mArrays[b]);
    mModels[a] = mModels[b];
  }

  void Assign(unsigned int a, unsigned int b) {
    *mArrays[a] = *mArrays[b];
    mModels[a] = ArrayModel(mModels[b]);
  }

  void CheckSize(unsigned int a) {
    ArrayModel& m = mModels[a];
    const bool shrink = mIn.Flag();
    // A shrink stays above the count, as derived classes must keep it.
    const std::uint32_t size = shrink ? m.count + mIn.Below(40) : mIn.Below(200);
    if (!Affordable(m, size)) return;
    const bool ok = ModelCheckSize(m, size, shrink);
    FUZZ_CHECK(mArrays[a]->CheckSize(size, shrink) == ok);
  }

  // The plain VArray: Set, Clear, construction, and a copy assigned back.
  enum class PlainOp { Set, Clear, Construct, CopyAndAssign, Count };
  void PlainArray() {
    ArrayModel& vm = mVModel;
    const std::uint32_t index = Index(vm);
    void* item = Pointer(mIn.Byte());
    switch (mIn.Pick<PlainOp>()) {
      case PlainOp::Set:
        return SetIn(*mVArray, vm, index, item);
      case PlainOp::Clear:
        mVArray->Clear();
        vm.slots.clear();
        return;
      case PlainOp::Construct: {
        const std::uint32_t request = GranularityRequest();
        mVArray.emplace(request);
        vm = ArrayModel{};
        vm.granularity = RoundGranularity(request);
        return;
      }
      case PlainOp::CopyAndAssign:
      case PlainOp::Count: {
        const VArray copy(*mVArray);
        FUZZ_CHECK(ArrayProbe::Granularity(copy) == vm.granularity &&
                   ArrayProbe::Size(copy) == vm.slots.size());
        for (std::uint32_t k = 0; k < vm.slots.size(); ++k) FUZZ_CHECK(copy.Get(k) == vm.slots[k]);
        *mVArray = copy;
        return;
      }
    }
  }

  void DestroyThroughBase(unsigned int b) {
    VArray* base = new ArrayProbe(*mArrays[b]);
    delete base;
  }

  // ---- comparing the library with the model ----

  static void CheckArray(const VArray& array, const ArrayModel& m) {
    FUZZ_CHECK(ArrayProbe::Granularity(array) == m.granularity);
    FUZZ_CHECK(ArrayProbe::Size(array) == m.slots.size());
    FUZZ_CHECK(m.slots.size() % m.granularity == 0);
    for (std::uint32_t k = 0; k < m.slots.size(); ++k) FUZZ_CHECK(array.Get(k) == m.slots[k]);
    FUZZ_CHECK(array.Get(static_cast<std::uint32_t>(m.slots.size())) == nullptr);
    FUZZ_CHECK(array.Get(0xFFFFFFFFu) == nullptr);
  }

  tevrin_fuzz::OpReader& mIn;
  std::optional<ArrayProbe> mArrays[kArrays];
  ArrayModel mModels[kArrays];
  std::optional<VArray> mVArray;
  ArrayModel mVModel;
};

}  // namespace

TEVRIN_FUZZ_TARGET(ArraysModel)
