// SPDX-License-Identifier: MIT
// VArray and CVArray: pointer slots in a block that grows by whole granules.
#include "tevrin/arrays.h"

#include <algorithm>  // std::fill
#include <cstdint>    // std::uint64_t
#include <cstring>    // std::memcpy, std::memmove

namespace {

// A new block holding the `size` slots of `items`; null for no storage.
void** DuplicateSlots(void* const* items, unsigned int size) {
  if (size == 0) return nullptr;
  void** block = new void*[size];
  std::memcpy(block, items, sizeof(void*) * size);
  return block;
}

}  // namespace

VArray::VArray(const VArray& other)
    : mGranularity(other.mGranularity),
      mItems(DuplicateSlots(other.mItems, other.mSize)),
      mSize(other.mSize) {}

VArray::~VArray() { Clear(); }

VArray& VArray::operator=(const VArray& other) {
  if (&other == this) return *this;
  Clear();
  mGranularity = other.mGranularity;
  mItems = DuplicateSlots(other.mItems, other.mSize);
  mSize = other.mSize;
  return *this;
}

void VArray::Clear() {
  delete[] mItems;
  mItems = nullptr;
  mSize = 0;
}

bool VArray::CheckSize(unsigned int size, bool shrink) {
  // Computed wide: a size whose target is not a 32-bit number is refused
  // instead of wrapping to a block too small for the slot it must hold.
  const std::uint64_t target64 = ((static_cast<std::uint64_t>(mGranularity) - 1) | size) + 1;
  if (target64 > 0xFFFFFFFFu) return false;
  const unsigned int target = static_cast<unsigned int>(target64);
  if (target == mSize || (target < mSize && !shrink)) return true;

  // "No block obtained" is the exception from new[]: a conforming throwing
  // allocation function never returns null, so a null test here would be dead
  // code (compilers remove it unless told -fcheck-new). The exception leaves
  // the array as it was, since nothing has been touched yet.
  void** block = new void*[target];
  const unsigned int kept = target < mSize ? target : mSize;
  if (kept != 0) std::memcpy(block, mItems, sizeof(void*) * kept);
  std::fill(block + kept, block + target, nullptr);
  delete[] mItems;
  mItems = block;
  mSize = target;
  return true;
}

CVArray::CVArray(const CVArray& other) : VArray(other), mCount(other.mCount) {}

CVArray::~CVArray() = default;

CVArray& CVArray::operator=(const CVArray& other) {
  if (&other == this) return *this;
  // The base assignment empties this array before it allocates; the count
  // goes with it so that a failure leaves no count above the slots.
  mCount = 0;
  VArray::operator=(other);
  mCount = other.mCount;
  return *this;
}

void CVArray::Clear() {
  VArray::Clear();
  mCount = 0;
}

bool CVArray::Insert(unsigned int index, void* item) {
  if (index > mCount) return false;
  if (!CheckSize(mCount + 1, false)) return false;
  std::memmove(mItems + index + 1, mItems + index, sizeof(void*) * (mCount - index));
  mItems[index] = item;
  ++mCount;
  return true;
}

bool CVArray::Remove(unsigned int index) {
  if (index >= mCount) return false;
  std::memmove(mItems + index, mItems + index + 1, sizeof(void*) * (mCount - index - 1));
  --mCount;
  return true;
}
