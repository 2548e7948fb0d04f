// SPDX-License-Identifier: MIT
// tevrin/arrays.h - growable arrays of untyped pointers.
/// \file
/// VArray and CVArray, the arrays of untyped pointers.
///
/// VArray is an indexed block of `void*` slots that grows in whole granules (a
/// power of two fixed at construction); slots never written, and indexes past
/// the block, read as null. CVArray adds a count of elements kept packed at
/// indexes 0 .. Count() - 1, with insertion, removal and append; range-for and
/// the standard algorithms walk those elements.
///
/// Neither class owns what its pointers point at: clearing, destroying,
/// copying or assigning an array touches only its slots. Storage comes from
/// the global array `new`; when it throws, the exception reaches the caller and
/// the array is unchanged unless an operation says otherwise. Blocks never
/// shrink except through a derived class's CheckSize(..., true).
#ifndef TEVRIN_ARRAYS_H
#define TEVRIN_ARRAYS_H

#include <cstddef>  // std::size_t

#include "tevrin/base.h"

/// An array of untyped pointers in one block of slots.
class TEVRIN_EXPORT VArray {
 public:
  /// No storage yet. The granularity is the smallest power of two at least
  /// `granularity` (0 and 1 give 1; requests above 2^31 give 2^31).
  explicit VArray(unsigned int granularity = 16)
      : mGranularity(RoundGranularity(granularity)), mItems(nullptr), mSize(0) {}
  /// A block of exactly `other`'s slot count holding the same pointers, every
  /// slot included.
  VArray(const VArray& other);
  /// Releases the block (never the objects pointed at).
  virtual ~VArray();
  /// Clears, then copies `other`'s granularity and slots. Self-assignment does
  /// nothing. When the new block cannot be allocated the exception reaches the
  /// caller and this array is left without storage.
  VArray& operator=(const VArray& other);

  /// Releases the block: no storage, granularity kept. Not virtual.
  void Clear();
  /// The pointer in slot `index`; null past the block or in a slot never
  /// written. Constant time.
  [[nodiscard]] void* Get(unsigned int index) const noexcept {
    return index < mSize ? mItems[index] : nullptr;
  }
  /// Stores `item` in slot `index`, first growing the block so that it holds
  /// more than index + 1 slots (rounded up to the granularity). Returns false,
  /// storing nothing, when that slot count does not fit in 32 bits.
  bool Set(unsigned int index, void* item) {
    if (mSize != 0 && index < mSize - 1) {
      mItems[index] = item;
      return true;
    }
    // The last 32-bit index has no slot count: index + 1 would wrap to 0.
    if (index == 0xFFFFFFFFu || !CheckSize(index + 1, false)) return false;
    mItems[index] = item;
    return true;
  }

 protected:
  /// Makes the block hold the smallest multiple of the granularity that is
  /// strictly greater than `size`: grows when it is smaller, and shrinks to it
  /// only when `shrink` is true (dropping the slots above). New slots are null.
  /// Returns true when the block now suffices; false, with nothing changed,
  /// when the slot count does not fit in 32 bits. A block that cannot be
  /// obtained is the allocator's exception (std::bad_alloc), with nothing
  /// changed: a conforming `new[]` never yields null, so there is no false
  /// result for it.
  bool CheckSize(unsigned int size, bool shrink);

  unsigned int mGranularity;  ///< rounding unit of mSize: a power of two, at least 1
  void** mItems;              ///< the slots, from new[]; null when there is no storage
  unsigned int mSize;         ///< slots in mItems: 0 or a multiple of mGranularity

 private:
  /// Smallest power of two not below `requested`; 0 gives 1, requests above
  /// 2^31 give 2^31. Inline with the constructor, which short-lived arrays
  /// (a lexer's per-call stack) build on every call.
  static unsigned int RoundGranularity(unsigned int requested) {
    if (requested > 0x80000000u) return 0x80000000u;
    if (requested == 0) return 1;
    unsigned int spread = 0;
    for (unsigned int v = requested - 1; v != 0; v >>= 1) spread |= v;
    return spread + 1;
  }
};

/// A VArray whose elements are packed at indexes 0 .. Count() - 1.
///
/// Get and Set keep their VArray meaning (bounded by the block, not the count).
/// Slots at and above the count are not cleared when elements leave them.
class TEVRIN_EXPORT CVArray : public VArray {
 public:
  /// No storage and no elements yet; `granularity` is rounded as for VArray.
  explicit CVArray(unsigned int granularity = 16) : VArray(granularity), mCount(0) {}
  /// Every slot of `other` and its count.
  CVArray(const CVArray& other);
  ~CVArray() override;
  /// The VArray assignment plus the count. When the new block cannot be
  /// allocated the exception reaches the caller and this array is left without
  /// storage and with count 0. Self-assignment does nothing.
  CVArray& operator=(const CVArray& other);

  /// Releases the block and sets the count to 0. Not virtual; hides VArray's.
  void Clear();
  /// Elements in use.
  [[nodiscard]] unsigned int Count() const noexcept { return mCount; }
  /// Puts `item` at `index` (0 .. Count()), moving the later elements up one
  /// slot. Returns false with nothing changed when `index` > Count() or the
  /// grown slot count does not fit in 32 bits. Strong guarantee when the
  /// allocation throws. Linear in the elements moved.
  bool Insert(unsigned int index, void* item);
  /// Removes the element at `index`, moving the later ones down; the vacated
  /// last slot keeps its pointer. Returns false when `index` >= Count().
  bool Remove(unsigned int index);
  /// Insert(Count(), item); returns Insert's result.
  bool Append(void* item) {
    if (mSize != 0 && mCount < mSize - 1) {
      mItems[mCount++] = item;
      return true;
    }
    return Insert(mCount, item);
  }

  /// The elements in use, 0 .. Count() - 1, as pointers into the block, so
  /// that `for (void* p : array)` walks them and the standard algorithms apply
  /// (random access; writing through an iterator is Set). As with a
  /// std::vector, the iterators live as long as the block: an Insert or Append
  /// that grows it, Clear and assignment invalidate them, and an Insert or
  /// Remove within the block moves the elements under them. end() keeps the
  /// count at which it was taken.
  ///@{
  using iterator = void**;
  using const_iterator = void* const*;
  [[nodiscard]] iterator begin() noexcept { return mItems; }
  [[nodiscard]] iterator end() noexcept { return mItems + mCount; }
  [[nodiscard]] const_iterator begin() const noexcept { return mItems; }
  [[nodiscard]] const_iterator end() const noexcept { return mItems + mCount; }
  ///@}

  /// The standard containers' names for the elements in use: size() is
  /// Count(), empty() whether it is 0, data() the first slot (null without
  /// storage), so that std::size, std::data and `std::span<void*>` take an
  /// array.
  ///@{
  [[nodiscard]] std::size_t size() const noexcept { return mCount; }
  [[nodiscard]] bool empty() const noexcept { return mCount == 0; }
  [[nodiscard]] void** data() noexcept { return mItems; }
  [[nodiscard]] void* const* data() const noexcept { return mItems; }
  ///@}

  /// Exchanges the two arrays' blocks, granularities and counts: no
  /// allocation, no pointer copied. Only the CVArray parts of derived classes
  /// are exchanged. (VArray has no swap: through a VArray a CVArray's block
  /// would change without its count.)
  void swap(CVArray& other) noexcept {
    Exchange(mGranularity, other.mGranularity);
    Exchange(mItems, other.mItems);
    Exchange(mSize, other.mSize);
    Exchange(mCount, other.mCount);
  }
  /// As the member swap, for `std::swap` and argument-dependent lookup.
  friend void swap(CVArray& a, CVArray& b) noexcept { a.swap(b); }

 protected:
  unsigned int mCount;  ///< elements in use, in slots 0 .. mCount - 1

 private:
  /// One step of swap, without <utility> in this header.
  template <class T>
  static void Exchange(T& a, T& b) noexcept {
    T held = a;
    a = b;
    b = held;
  }
};

#endif  // TEVRIN_ARRAYS_H
