// SPDX-License-Identifier: MIT
// Tests of VArray and CVArray: granularity rounding, growth by whole granules,
// bounds, packed insertion and removal, copying every slot, shrinking through a
// derived class, and the state left by every failing allocation.
#include <vector>  // slot contents

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "array_probe.h"
#include "tevrin/arrays.h"

namespace {

using tevrin_test::ArrayProbe;

// Distinct addresses to store; the arrays never look at what they point to.
int gObjects[8];
// Being at namespace scope, these constants can be named in lambdas that capture nothing, which
// the plain function pointers in the case tables below require.
void* const a = &gObjects[0];
void* const b = &gObjects[1];
void* const c = &gObjects[2];
void* const p = &gObjects[3];
void* const q = &gObjects[4];
void* const r = &gObjects[5];

// Every slot of the block, so that a test can see pointers above the count.
std::vector<void*> Slots(const VArray& array) {
  std::vector<void*> slots;
  // The bound is the block's size, not the count, so comparing the result checks the length of the
  // block as well as its contents. An array without a block gives an empty vector.
  for (unsigned int i = 0; i < ArrayProbe::Size(array); ++i) slots.push_back(array.Get(i));
  return slots;
}

// A CVArray of granularity 4 holding `items`.
ArrayProbe Holding(const std::vector<void*>& items) {
  ArrayProbe array(4);
  // Three items leave the block at 4 slots and a fourth takes it to 8, so cases that must grow
  // start from three. EXPECT is used because googletest's ASSERT macros cannot return from a
  // function with a result.
  for (void* item : items) EXPECT_TRUE(array.Append(item));
  return array;
}

// ---- Granularity and growth ---------------------------------------------------

TEST(VArrayGranularity, RoundsUpToAPowerOfTwo) {
  struct Case {
    unsigned int requested;
    unsigned int granularity;
  };
  // A request of 0 becomes 1 and a power of two stays as it is. Above 2147483648 the next power of
  // two would be 2^32, which does not fit in 32 bits, so larger requests are held at 2147483648.
  const Case cases[] = {
      {0, 1},
      {1, 1},
      {2, 2},
      {3, 4},
      {10, 16},
      {16, 16},
      {17, 32},
      {100, 128},
      {2147483647u, 2147483648u},
      {2147483648u, 2147483648u},
      {2147483649u, 2147483648u},
      {4294967295u, 2147483648u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArrayProbe::Granularity(VArray(c.requested)), c.granularity) << c.requested;
    EXPECT_EQ(ArrayProbe::Granularity(CVArray(c.requested)), c.granularity) << c.requested;
  }
  EXPECT_EQ(ArrayProbe::Granularity(VArray()), 16u);
  EXPECT_EQ(ArrayProbe::Granularity(CVArray()), 16u);
  // Elements of an array new are default constructed, so each of them must get the granularity of
  // 16 without an argument.
  CVArray* several = new CVArray[3];
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ArrayProbe::Granularity(several[i]), 16u);
  delete[] several;
}

TEST(VArrayGrowth, NewArrayHasNoBlockAndReadsNull) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  // Read before the array exists, so that an equal number afterwards shows that construction
  // obtained no memory.
  const std::size_t live = tevrin_test::LiveAllocations();
  const VArray array;
  EXPECT_EQ(tevrin_test::LiveAllocations(), live);
  EXPECT_EQ(ArrayProbe::Items(array), nullptr);
  EXPECT_EQ(ArrayProbe::Size(array), 0u);
  // With a size of 0 every index is out of range: the first ones, the first index past a default
  // granule, and the largest value an index can have.
  for (unsigned int index : {0u, 1u, 16u, 4294967295u}) EXPECT_EQ(array.Get(index), nullptr) << index;
}

// The block always ends up strictly larger than the size asked for, in whole
// granules: target = the smallest multiple of the granularity above `size`.
TEST(VArrayGrowth, CheckSizeTarget) {
  struct Case {
    unsigned int granularity;
    unsigned int size;
    unsigned int slots;
  };
  // The boundary rows matter most: with granularity 16, size 15 fits in 16 slots, but size 16
  // needs 32 because the block must be larger than the size, not equal to it.
  const Case cases[] = {
      {16, 0, 16}, {16, 15, 16}, {16, 16, 32}, {16, 31, 32}, {16, 32, 48},
      {1, 0, 1},   {1, 1, 2},    {1, 6, 7},    {4, 7, 8},    {4, 8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "granularity " << c.granularity << " size " << c.size);
    ArrayProbe array(c.granularity);
    EXPECT_TRUE(array.CheckSize(c.size, false));
    EXPECT_EQ(ArrayProbe::Size(array), c.slots);
    for (unsigned int i = 0; i < c.slots; ++i) ASSERT_EQ(array.Get(i), nullptr) << "new slots are null";
  }
}

// Set asks for room for index + 1 slots, and the block must be larger than that. With granularity
// 16, index 14 asks for 15 and gets 16 slots, while index 15 asks for 16 and gets 32. With
// granularity 1, index 5 asks for 6 and gets 7.
TEST(VArrayGrowth, SetGrowsOneSlotBeyondTheIndex) {
  struct Case {
    unsigned int granularity;
    unsigned int index;
    unsigned int slots;
  };
  const Case cases[] = {{1, 0, 2}, {1, 5, 7}, {16, 0, 16}, {16, 14, 16}, {16, 15, 32}, {4, 4, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "granularity " << c.granularity << " index " << c.index);
    VArray array(c.granularity);
    EXPECT_TRUE(array.Set(c.index, p));
    EXPECT_EQ(ArrayProbe::Size(array), c.slots);
    // The loop runs one index past the block on purpose: Get must answer null there too.
    for (unsigned int i = 0; i <= c.slots; ++i) EXPECT_EQ(array.Get(i), i == c.index ? p : nullptr) << i;
  }
}

// The first Set asks for 2 slots and gets a granule of 4, so indexes 0 to 2 can be written in
// place. Index 3 asks for 4, which 4 slots do not exceed, and the block becomes 8.
TEST(VArrayGrowth, SetWithinTheBlockKeepsIt) {
  VArray array(4);
  ASSERT_TRUE(array.Set(1, a));
  void* const* block = ArrayProbe::Items(array);
  EXPECT_TRUE(array.Set(2, b));
  EXPECT_TRUE(array.Set(1, c));
  // Null is an ordinary value to store: the call succeeds and does not release or shrink anything.
  EXPECT_TRUE(array.Set(0, nullptr));
  EXPECT_EQ(ArrayProbe::Items(array), block);
  EXPECT_EQ(Slots(array), (std::vector<void*>{nullptr, c, b, nullptr}));
  EXPECT_TRUE(array.Set(3, a));  // the last slot needs one more granule
  EXPECT_EQ(Slots(array), (std::vector<void*>{nullptr, c, b, a, nullptr, nullptr, nullptr, nullptr}));
}

// A CVArray grows by one granule when the count would reach the block's size,
// never by doubling.
TEST(VArrayGrowth, AppendGrowsByWholeGranules) {
  ArrayProbe array(4);
  std::vector<unsigned int> sizes;
  std::vector<void* const*> blocks;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(array.Append(&gObjects[i % 8]));
    sizes.push_back(ArrayProbe::Size(array));
    blocks.push_back(ArrayProbe::Items(array));
  }
  // The 4th, 8th and 12th appends bring the count to 4, 8 and 12, each equal to the current size,
  // so each adds one granule of 4.
  EXPECT_EQ(sizes, (std::vector<unsigned int>{4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 16}));
  // The block may move only when its size changes. Only neighbours are compared, since a later
  // block could reuse the address of one released earlier.
  for (int i = 1; i < 12; ++i) EXPECT_EQ(blocks[i] != blocks[i - 1], sizes[i] != sizes[i - 1]) << i;
  for (unsigned int i = 0; i < 12; ++i) EXPECT_EQ(array.Get(i), &gObjects[i % 8]) << i;
}

// A slot count that does not fit in 32 bits is refused before anything is
// written or allocated.
TEST(VArrayGrowth, UnrepresentableSlotCountIsRefused) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  struct Case {
    unsigned int granularity;
    unsigned int index;
  };
  // Each index fails at a different step. 4294967295 + 1 already needs 33 bits. 4294967294 + 1
  // fits, but the next multiple of 1 above it is 2^32. With granularity 16, 4294967280 + 1 rounds
  // up to 2^32, and with granularity 2147483648, index 2147483647 asks for one full granule and
  // would need two.
  const Case cases[] = {
      {16, 4294967295u}, {1, 4294967295u}, {1, 4294967294u}, {16, 4294967280u}, {2147483648u, 2147483647u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "granularity " << c.granularity << " index " << c.index);
    VArray fresh(c.granularity);
    const std::size_t live = tevrin_test::LiveAllocations();
    EXPECT_FALSE(fresh.Set(c.index, p));
    EXPECT_EQ(ArrayProbe::Size(fresh), 0u);
    EXPECT_EQ(tevrin_test::LiveAllocations(), live);
  }
  // The same refusal on an array that has storage: Set(2) gives it 4 slots, and both the block and
  // its contents must survive the refused call.
  VArray used(1);
  ASSERT_TRUE(used.Set(2, a));
  const std::vector<void*> before = Slots(used);
  void* const* block = ArrayProbe::Items(used);
  EXPECT_FALSE(used.Set(4294967295u, p));
  EXPECT_EQ(Slots(used), before);
  EXPECT_EQ(ArrayProbe::Items(used), block);

  // The largest granularity allows a block of one granule only, so any size from 2147483648 up is
  // refused, whether or not shrinking is permitted.
  ArrayProbe huge(2147483648u);
  EXPECT_FALSE(huge.CheckSize(2147483648u, false));
  EXPECT_FALSE(huge.CheckSize(4294967295u, true));
  EXPECT_EQ(ArrayProbe::Size(huge), 0u);
}

// ---- Insert, Remove, Append ----------------------------------------------------

TEST(CVArrayEdit, InsertRemoveAppend) {
  struct Case {
    const char* name;
    std::vector<void*> start;
    bool (*edit)(ArrayProbe&);
    bool result;
    std::vector<void*> slots;  // the whole block afterwards
    unsigned int count;
  };
  // Insert accepts an index up to and including the count, Remove only one below it. A refused
  // edit on an empty array must not obtain a block, hence the empty slot lists. Remove moves the
  // later elements down by one and does not clear the old last slot: removing index 0 from a, b
  // leaves b, b with a count of 1.
  const Case cases[] = {
      {"insert past count+1",
       {a, b},
       [](ArrayProbe& x) { return x.Insert(3, p); },
       false,
       {a, b, nullptr, nullptr},
       2},
      {"insert at count appends",
       {a, b},
       [](ArrayProbe& x) { return x.Insert(2, p); },
       true,
       {a, b, p, nullptr},
       3},
      {"insert at front", {a, b}, [](ArrayProbe& x) { return x.Insert(0, p); }, true, {p, a, b, nullptr}, 3},
      {"insert in the middle",
       {a, b},
       [](ArrayProbe& x) { return x.Insert(1, p); },
       true,
       {a, p, b, nullptr},
       3},
      {"insert into empty",
       {},
       [](ArrayProbe& x) { return x.Insert(0, p); },
       true,
       {p, nullptr, nullptr, nullptr},
       1},
      {"insert past empty", {}, [](ArrayProbe& x) { return x.Insert(1, p); }, false, {}, 0},
      {"insert that grows",
       {a, b, c},
       [](ArrayProbe& x) { return x.Insert(0, p); },
       true,
       {p, a, b, c, nullptr, nullptr, nullptr, nullptr},
       4},
      {"remove at count",
       {a, b},
       [](ArrayProbe& x) { return x.Remove(2); },
       false,
       {a, b, nullptr, nullptr},
       2},
      {"remove from empty", {}, [](ArrayProbe& x) { return x.Remove(0); }, false, {}, 0},
      {"remove first: vacated slot keeps its pointer",
       {a, b},
       [](ArrayProbe& x) { return x.Remove(0); },
       true,
       {b, b, nullptr, nullptr},
       1},
      {"remove middle", {a, b, c}, [](ArrayProbe& x) { return x.Remove(1); }, true, {a, c, c, nullptr}, 2},
      {"remove last", {a, b, c}, [](ArrayProbe& x) { return x.Remove(2); }, true, {a, b, c, nullptr}, 2},
      {"append", {a}, [](ArrayProbe& x) { return x.Append(p); }, true, {a, p, nullptr, nullptr}, 2},
      {"append that grows",
       {a, b, c},
       [](ArrayProbe& x) { return x.Append(p); },
       true,
       {a, b, c, p, nullptr, nullptr, nullptr, nullptr},
       4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ArrayProbe array = Holding(k.start);
    // Result, count and slots are checked apart because one alone can mislead: removing the last
    // element changes the count but not a single slot.
    EXPECT_EQ(k.edit(array), k.result);
    EXPECT_EQ(array.Count(), k.count);
    EXPECT_EQ(Slots(array), k.slots);
  }
}

// Slots at and above the count belong to Set and Get; Insert and Append write
// only slots 0 .. the old count.
TEST(CVArrayEdit, SlotsAboveTheCountAreLeftAlone) {
  ArrayProbe array(4);
  ASSERT_TRUE(array.Append(a));
  ASSERT_TRUE(array.Set(3, q));  // grows to 8 slots without changing the count
  EXPECT_EQ(array.Count(), 1u);
  EXPECT_EQ(array.Get(3), q);
  EXPECT_TRUE(array.Append(r));
  EXPECT_EQ(Slots(array), (std::vector<void*>{a, r, nullptr, q, nullptr, nullptr, nullptr, nullptr}));
  // With a count of 2, a and r move up to slots 1 and 2. Slot 2 is the old count and the highest
  // one written, so q in slot 3 stays.
  EXPECT_TRUE(array.Insert(0, p));
  EXPECT_EQ(Slots(array), (std::vector<void*>{p, a, r, q, nullptr, nullptr, nullptr, nullptr}));
  EXPECT_EQ(array.Count(), 3u);
}

// A count near 2^32 needs a block of as many slots, which no test can
// allocate. A derived class may write the members, though, so this one
// claims such a block over a real one of 16 slots for the length of one call.
class ClaimingArray : public CVArray {
 public:
  // Set leaves the count at 0. The stored address later serves to check that slot 0 still holds
  // its pointer.
  ClaimingArray() { Set(0, this); }  // a real block of 16 slots
  template <class Call>
  bool WithClaim(unsigned int size, unsigned int count, Call call) {
    // The real values must be back before anything else uses the array, its destructor included.
    // The call must return normally and must refuse before it touches a slot, since only 16 of the
    // claimed slots exist.
    const unsigned int realSize = mSize, realCount = mCount;
    mSize = size;
    mCount = count;
    const bool result = call(*this);
    mSize = realSize;
    mCount = realCount;
    return result;
  }
};

// Adding one element to 0xFFFFFFEF gives 0xFFFFFFF0, which equals the claimed size. The block
// would have to be larger, and the next multiple of 16 is 2^32.
TEST(CVArrayEdit, InsertAndAppendRefuseACountWithNoSlotCount) {
  // Granularity 16: the largest block is 0xFFFFFFF0 slots, so a count of
  // 0xFFFFFFEF has no room to grow into.
  ClaimingArray array;
  void* const* block = ArrayProbe::Items(array);
  EXPECT_FALSE(
      array.WithClaim(0xFFFFFFF0u, 0xFFFFFFEFu, [](CVArray& claimed) { return claimed.Append(&claimed); }));
  EXPECT_FALSE(array.WithClaim(0xFFFFFFF0u, 0xFFFFFFEFu,
                               [](CVArray& claimed) { return claimed.Insert(0, &claimed); }));
  // This index equals the count, so it is a valid place to insert: the refusal has to come from
  // the growth, not from the index check.
  EXPECT_FALSE(array.WithClaim(0xFFFFFFF0u, 0xFFFFFFEFu,
                               [](CVArray& claimed) { return claimed.Insert(0xFFFFFFEFu, &claimed); }));
  EXPECT_EQ(ArrayProbe::Items(array), block) << "no block was obtained or released";
  EXPECT_EQ(array.Count(), 0u);
  EXPECT_EQ(array.Get(0), &array) << "nothing was written";
  for (unsigned int slot = 1; slot < 16; ++slot) EXPECT_EQ(array.Get(slot), nullptr) << slot;
}

// ---- Copy, assignment, Clear -----------------------------------------------------

TEST(CVArrayCopy, CopiesEverySlotAndTheCount) {
  ArrayProbe source = Holding({a, b});
  // Index 5 asks for 6 slots, so the block grows from 4 to 8 while the count stays 2. A copy that
  // stopped at the count would lose q.
  ASSERT_TRUE(source.Set(5, q));  // above the count
  const std::vector<void*> sourceSlots = Slots(source);

  CVArray copy(source);
  EXPECT_EQ(Slots(copy), sourceSlots);
  EXPECT_EQ(copy.Count(), 2u);
  EXPECT_EQ(ArrayProbe::Granularity(copy), 4u);
  EXPECT_NE(ArrayProbe::Items(copy), ArrayProbe::Items(source));

  // Changing the copy inside and at its count shows that the two arrays share no block, though
  // they hold the same pointers.
  ASSERT_TRUE(copy.Append(c));
  ASSERT_TRUE(copy.Set(0, r));
  EXPECT_EQ(Slots(source), sourceSlots);
  EXPECT_EQ(source.Count(), 2u);

  // The target starts with a block of 64 slots, so equal slot lists afterwards also show that its
  // size became the source's 8.
  CVArray target(64);
  ASSERT_TRUE(target.Append(p));
  target = source;
  EXPECT_EQ(Slots(target), sourceSlots);
  EXPECT_EQ(target.Count(), 2u);
  EXPECT_EQ(ArrayProbe::Granularity(target), 4u) << "assignment takes the source's granularity";

  VArray plain(2);
  ASSERT_TRUE(plain.Set(0, a));
  VArray plainCopy(plain);
  EXPECT_EQ(Slots(plainCopy), Slots(plain));
  VArray plainTarget;
  plainTarget = plain;
  EXPECT_EQ(Slots(plainTarget), Slots(plain));
  EXPECT_EQ(ArrayProbe::Granularity(plainTarget), 2u);
}

TEST(CVArrayCopy, EmptySourceGivesNoStorage) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const CVArray empty(8);
  const std::size_t live = tevrin_test::LiveAllocations();
  const CVArray copy(empty);
  EXPECT_EQ(tevrin_test::LiveAllocations(), live);
  EXPECT_EQ(ArrayProbe::Items(copy), nullptr);

  // The target owns a block of 4 slots here, which assigning an empty array must give up rather
  // than keep for later use.
  CVArray target = Holding({a, b});
  target = empty;
  EXPECT_EQ(ArrayProbe::Items(target), nullptr);
  EXPECT_EQ(ArrayProbe::Size(target), 0u);
  EXPECT_EQ(target.Count(), 0u);
  EXPECT_EQ(ArrayProbe::Granularity(target), 8u);
}

// An assignment that released the target's block before copying would lose the very slots it is
// about to read, so the same block must still be there.
TEST(CVArrayCopy, SelfAssignmentChangesNothing) {
  ArrayProbe array = Holding({a, b});
  CVArray& alias = array;
  void* const* block = ArrayProbe::Items(array);
  alias = array;
  EXPECT_EQ(ArrayProbe::Items(array), block);
  EXPECT_EQ(Slots(array), (std::vector<void*>{a, b, nullptr, nullptr}));
  EXPECT_EQ(array.Count(), 2u);
}

TEST(CVArrayClear, KeepsTheGranularity) {
  // Five elements need 8 slots. After Clear, Set(0) gets 4, which shows that the granularity is
  // kept and the earlier size is not.
  ArrayProbe array = Holding({a, b, c, p, q});
  array.Clear();
  EXPECT_EQ(array.Count(), 0u);
  EXPECT_EQ(ArrayProbe::Items(array), nullptr);
  EXPECT_EQ(ArrayProbe::Size(array), 0u);
  EXPECT_EQ(array.Get(0), nullptr);
  EXPECT_TRUE(array.Set(0, p));
  EXPECT_EQ(ArrayProbe::Size(array), 4u) << "one granule again";

  VArray plain(8);
  ASSERT_TRUE(plain.Set(20, a));
  plain.Clear();
  EXPECT_EQ(plain.Get(20), nullptr);
  EXPECT_TRUE(plain.Set(0, a));
  EXPECT_EQ(ArrayProbe::Size(plain), 8u);
}

TEST(VArrayShrink, OnlyADerivedClassShrinks) {
  ArrayProbe array(16);
  // The last index, 39, asks for 40 slots, and the next multiple of 16 above 40 is 48.
  for (unsigned int i = 0; i < 40; ++i) ASSERT_TRUE(array.Set(i, &gObjects[i % 8]));
  ASSERT_EQ(ArrayProbe::Size(array), 48u);
  void* const* block = ArrayProbe::Items(array);

  EXPECT_TRUE(array.CheckSize(20, false));  // no shrink asked
  EXPECT_EQ(ArrayProbe::Items(array), block);
  EXPECT_TRUE(array.CheckSize(40, true));  // target 48 = size: nothing
  EXPECT_EQ(ArrayProbe::Items(array), block);

  EXPECT_TRUE(array.CheckSize(20, true));  // target 32
  EXPECT_EQ(ArrayProbe::Size(array), 32u);
  for (unsigned int i = 0; i < 32; ++i) ASSERT_EQ(array.Get(i), &gObjects[i % 8]) << i;
  EXPECT_EQ(array.Get(32), nullptr) << "pointers above the target are dropped";
  // Index 35 grows the block to 48 again. Slot 33 held a pointer before the shrink, so reading
  // null shows that regrown slots are cleared.
  EXPECT_TRUE(array.Set(35, p));
  EXPECT_EQ(array.Get(33), nullptr);
}

// Deleting through a VArray pointer must run the right destructor and free the block. The stored
// pointers lie in a static array, so they must never be deleted.
TEST(VArrayLifetime, DestroyThroughTheBaseReleasesTheBlockOnly) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::size_t live = tevrin_test::LiveAllocations();
  VArray* array = new CVArray(2);
  ASSERT_TRUE(static_cast<CVArray*>(array)->Append(a));
  ASSERT_TRUE(array->Set(9, b));
  delete array;
  EXPECT_EQ(tevrin_test::LiveAllocations(), live);
}

// ---- Allocation failure -----------------------------------------------------------

// Operations that obtain a block, failed at each allocation: the array is
// unchanged (same block, slots and count) and nothing leaks.
TEST(VArrayFailure, GrowthLeavesTheArrayUnchanged) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  struct Case {
    const char* name;
    std::vector<void*> start;
    unsigned int setAbove;  // when not 0, Set(setAbove, q) first: a larger block
    bool (*edit)(ArrayProbe&);
  };
  // The shrink row needs its Set: five elements take 8 slots and Set(20) raises that to 24, so
  // CheckSize(5, true) has a smaller target of 8 and must obtain a new block.
  const Case cases[] = {
      {"first Set", {}, 0, [](ArrayProbe& x) { return x.Set(0, p); }},
      {"Set past the block", {a, b}, 0, [](ArrayProbe& x) { return x.Set(9, p); }},
      {"first Insert", {}, 0, [](ArrayProbe& x) { return x.Insert(0, p); }},
      {"Insert that grows", {a, b, c}, 0, [](ArrayProbe& x) { return x.Insert(1, p); }},
      {"first Append", {}, 0, [](ArrayProbe& x) { return x.Append(p); }},
      {"Append that grows", {a, b, c}, 0, [](ArrayProbe& x) { return x.Append(p); }},
      {"shrink", {a, b, c, p, q}, 20, [](ArrayProbe& x) { return x.CheckSize(5, true); }},
  };
  std::size_t total = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      ArrayProbe array = Holding(k.start);
      if (k.setAbove != 0) {
        ASSERT_TRUE(array.Set(k.setAbove, q));
      }
      const std::vector<void*> slots = Slots(array);
      void* const* block = ArrayProbe::Items(array);
      bool result = false;
      // Run yields true when the allocation failed, and the array must then look as it did before
      // the edit. The setup stays outside Run, so only the edit is exposed to failure.
      if (fp.Run([&] { result = k.edit(array); })) {
        EXPECT_EQ(ArrayProbe::Items(array), block);
        EXPECT_EQ(Slots(array), slots);
        EXPECT_EQ(array.Count(), k.start.size());
      } else {
        EXPECT_TRUE(result);
      }
    });
    // Every edit in the table must obtain exactly one block. A count of 0 would mean that the case
    // never reached an allocation and tested nothing.
    EXPECT_EQ(points, 1u);
    total += points;
  }
  RecordProperty("failure_points", static_cast<int>(total));
}

// A copy that cannot obtain its block passes the failure on and leaks nothing;
// an assignment leaves the target without storage and with count 0.
TEST(VArrayFailure, CopyAndAssignment) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  ArrayProbe source = Holding({a, b, c});
  ASSERT_TRUE(source.Set(6, q));
  const std::vector<void*> sourceSlots = Slots(source);

  const std::size_t copyPoints = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
    // A failing copy constructor leaves the lambda before the checks inside it, so those run only
    // for a complete copy. The source is checked either way.
    fp.Run([&] {
      const CVArray copy(source);
      EXPECT_EQ(ArrayProbe::Size(copy), sourceSlots.size());
      for (unsigned int i = 0; i < sourceSlots.size(); ++i) EXPECT_EQ(copy.Get(i), sourceSlots[i]) << i;
    });
    EXPECT_EQ(Slots(source), sourceSlots);
  });
  EXPECT_EQ(copyPoints, 1u);

  const std::size_t assignPoints = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
    // The target owns a block of its own before the assignment, so finding no storage after a
    // failure shows that the old block was given up, unlike a failed Set or Append, which keeps
    // it.
    CVArray target(2);
    ASSERT_TRUE(target.Append(p));
    if (fp.Run([&] { target = source; })) {
      EXPECT_EQ(ArrayProbe::Items(target), nullptr);
      EXPECT_EQ(ArrayProbe::Size(target), 0u);
      EXPECT_EQ(target.Count(), 0u);
      EXPECT_TRUE(target.Append(r)) << "the emptied target is usable";
    } else {
      EXPECT_EQ(Slots(target), sourceSlots);
      EXPECT_EQ(target.Count(), 3u);
    }
    EXPECT_EQ(Slots(source), sourceSlots);
  });
  // Only the source's block of 8 slots has to be obtained, so an assignment has a single point of
  // failure.
  EXPECT_EQ(assignPoints, 1u);
}

}  // namespace
