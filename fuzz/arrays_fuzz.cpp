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
  explicit ArraysModel(tevrin_fuzz::OpReader& in) : mIn(in) {
    for (unsigned int i = 0; i < kArrays; ++i) mArrays[i].emplace();
    mVArray.emplace();
  }

  void Run() {
    while (mIn.More()) {
      Step();
      Check();
    }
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

  void Step() {
    const unsigned int op = mIn.Below(14);
    const unsigned int a = mIn.Below(kArrays);
    const unsigned int b = mIn.Below(kArrays);
    ArrayProbe& array = *mArrays[a];
    ArrayModel& m = mModels[a];
    switch (op) {
      case 0: {  // construction with any granularity request
        const std::uint32_t request = GranularityRequest();
        mArrays[a].emplace(request);
        m = ArrayModel{};
        m.granularity = RoundGranularity(request);
        break;
      }
      case 1: {  // Set, anywhere
        const std::uint32_t index = Index(m);
        void* item = Pointer(mIn.Byte());
        if (index == 0xFFFFFFFFu) {
          FUZZ_CHECK(!array.Set(index, item));
          break;
        }
        if (!Affordable(m, std::uint64_t{index} + 1)) break;
        const bool stored = ModelCheckSize(m, std::uint64_t{index} + 1, false);
        if (stored) m.slots[index] = item;
        FUZZ_CHECK(array.Set(index, item) == stored);
        break;
      }
      case 2: {  // Get, past the block included
        const std::uint32_t index = Index(m);
        FUZZ_CHECK(array.Get(index) == (index < m.slots.size() ? m.slots[index] : nullptr));
        break;
      }
      case 3:
      case 4: {  // Insert anywhere up to one past the end, and Append
        const bool append = op == 4;
        const std::uint32_t index = append ? m.count : mIn.Below(m.count + 3);
        void* item = Pointer(mIn.Byte());
        if (!Affordable(m, std::uint64_t{m.count} + 1)) break;
        bool inserted = false;
        if (index <= m.count && ModelCheckSize(m, std::uint64_t{m.count} + 1, false)) {
          for (std::uint32_t k = m.count; k > index; --k) m.slots[k] = m.slots[k - 1];
          m.slots[index] = item;
          ++m.count;
          inserted = true;
        }
        FUZZ_CHECK((append ? array.Append(item) : array.Insert(index, item)) == inserted);
        break;
      }
      case 5: {  // Remove, past the end included; the vacated slot keeps its pointer
        const std::uint32_t index = mIn.Below(m.count + 3);
        const bool removed = index < m.count;
        if (removed) {
          for (std::uint32_t k = index + 1; k < m.count; ++k) m.slots[k - 1] = m.slots[k];
          --m.count;
        }
        FUZZ_CHECK(array.Remove(index) == removed);
        break;
      }
      case 6:  // Clear keeps the granularity
        array.Clear();
        m.slots.clear();
        m.count = 0;
        break;
      case 7:  // copy construction
        if (a == b) break;
        mArrays[a].emplace(*mArrays[b]);
        m = mModels[b];
        break;
      case 8:  // assignment, to itself included, across granularities
        array = *mArrays[b];
        m = ArrayModel(mModels[b]);
        break;
      case 9: {  // a derived class's CheckSize, growing or shrinking
        const bool shrink = mIn.Flag();
        // A shrink stays above the count, as derived classes must keep it.
        const std::uint32_t size = shrink ? m.count + mIn.Below(40) : mIn.Below(200);
        if (!Affordable(m, size)) break;
        const bool ok = ModelCheckSize(m, size, shrink);
        FUZZ_CHECK(array.CheckSize(size, shrink) == ok);
        break;
      }
      case 10: {  // the plain VArray: Set, Clear, copy and assignment
        ArrayModel& vm = mVModel;
        const std::uint32_t index = Index(vm);
        void* item = Pointer(mIn.Byte());
        switch (mIn.Below(4)) {
          case 0:
            if (index == 0xFFFFFFFFu) {
              FUZZ_CHECK(!mVArray->Set(index, item));
            } else if (Affordable(vm, std::uint64_t{index} + 1)) {
              const bool stored = ModelCheckSize(vm, std::uint64_t{index} + 1, false);
              if (stored) vm.slots[index] = item;
              FUZZ_CHECK(mVArray->Set(index, item) == stored);
            }
            break;
          case 1:
            mVArray->Clear();
            vm.slots.clear();
            break;
          case 2: {
            const std::uint32_t request = GranularityRequest();
            mVArray.emplace(request);
            vm = ArrayModel{};
            vm.granularity = RoundGranularity(request);
            break;
          }
          default: {
            const VArray copy(*mVArray);
            FUZZ_CHECK(ArrayProbe::Granularity(copy) == vm.granularity &&
                       ArrayProbe::Size(copy) == vm.slots.size());
            for (std::uint32_t k = 0; k < vm.slots.size(); ++k) FUZZ_CHECK(copy.Get(k) == vm.slots[k]);
            *mVArray = copy;
            break;
          }
        }
        break;
      }
      case 11: {  // destruction through the base class
        VArray* base = new ArrayProbe(*mArrays[b]);
        delete base;
        break;
      }
      default:  // Get of every slot happens in Check
        break;
    }
  }

  static void CheckArray(const VArray& array, const ArrayModel& m) {
    FUZZ_CHECK(ArrayProbe::Granularity(array) == m.granularity);
    FUZZ_CHECK(ArrayProbe::Size(array) == m.slots.size());
    FUZZ_CHECK(m.slots.size() % m.granularity == 0);
    for (std::uint32_t k = 0; k < m.slots.size(); ++k) FUZZ_CHECK(array.Get(k) == m.slots[k]);
    FUZZ_CHECK(array.Get(static_cast<std::uint32_t>(m.slots.size())) == nullptr);
    FUZZ_CHECK(array.Get(0xFFFFFFFFu) == nullptr);
  }

  void Check() {
    for (unsigned int i = 0; i < kArrays; ++i) {
      CheckArray(*mArrays[i], mModels[i]);
      FUZZ_CHECK(mArrays[i]->Count() == mModels[i].count);
      FUZZ_CHECK(mModels[i].count == 0 || mModels[i].count < mModels[i].slots.size());
    }
    CheckArray(*mVArray, mVModel);
  }

  tevrin_fuzz::OpReader& mIn;
  std::optional<ArrayProbe> mArrays[kArrays];
  ArrayModel mModels[kArrays];
  std::optional<VArray> mVArray;
  ArrayModel mVModel;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tevrin_fuzz::OpReader in(data, size);
  ArraysModel model(in);
  model.Run();
  return 0;
}
