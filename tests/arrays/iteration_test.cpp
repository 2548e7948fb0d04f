// SPDX-License-Identifier: MIT
// Tests of walking a CVArray with range-for and the standard algorithms.
#include <algorithm>  // std::find_if, std::reverse, std::count
#include <iterator>   // std::distance, std::iterator_traits
#include <type_traits>
#include <utility>  // std::declval, std::swap
#include <vector>

#include <gtest/gtest.h>

#include "array_probe.h"
#include "tevrin/arrays.h"

namespace {

using Traits = std::iterator_traits<CVArray::iterator>;
static_assert(std::is_same<Traits::iterator_category, std::random_access_iterator_tag>::value,
              "random access");
static_assert(std::is_same<Traits::value_type, void*>::value, "over void*");
static_assert(std::is_same<decltype(*std::declval<const CVArray&>().begin()), void* const&>::value,
              "a const array's elements are read only");

char gItems[8];
void* Item(int i) { return &gItems[i]; }

// The elements a range-for over `array` visits, in order.
std::vector<void*> Walk(const CVArray& array) {
  std::vector<void*> seen;
  for (void* p : array) seen.push_back(p);
  return seen;
}

TEST(CVArrayIteration, VisitsTheElementsInUseAndNoOtherSlot) {
  CVArray array(4);
  EXPECT_EQ(array.begin(), array.end()) << "no storage yet";
  EXPECT_TRUE(Walk(array).empty());

  for (int i = 0; i < 5; ++i) array.Append(Item(i));
  EXPECT_EQ(Walk(array), (std::vector<void*>{Item(0), Item(1), Item(2), Item(3), Item(4)}));
  EXPECT_EQ(std::distance(array.begin(), array.end()), 5);

  // Remove leaves the old last slot holding its pointer; the walk stops at the
  // count, as Count() does, and slots written by Set above it stay unseen.
  array.Remove(0);
  array.Set(6, Item(7));
  EXPECT_EQ(array.Get(4), Item(4));
  EXPECT_EQ(Walk(array), (std::vector<void*>{Item(1), Item(2), Item(3), Item(4)}));

  array.Clear();
  EXPECT_EQ(array.begin(), array.end());
}

TEST(CVArrayIteration, StandardAlgorithmsReadAndWriteTheElements) {
  CVArray array;
  for (int i = 0; i < 4; ++i) array.Append(Item(i));
  const CVArray& view = array;

  const auto found = std::find_if(view.begin(), view.end(), [](void* p) { return p == Item(2); });
  EXPECT_EQ(found - view.begin(), 2);
  EXPECT_EQ(std::count(view.begin(), view.end(), Item(3)), 1);
  EXPECT_EQ(view.begin()[1], Item(1));

  // Writing through an iterator is Set, within the count.
  std::reverse(array.begin(), array.end());
  EXPECT_EQ(Walk(array), (std::vector<void*>{Item(3), Item(2), Item(1), Item(0)}));
  *array.begin() = nullptr;
  EXPECT_EQ(array.Get(0), nullptr);
  EXPECT_EQ(array.Count(), 4u);
}

// size(), empty() and data() name the elements in use as a std::vector's do:
// the count, not the slots.
TEST(CVArrayIteration, ContainerNamesGiveTheElementsInUse) {
  CVArray array(4);
  EXPECT_TRUE(array.empty());
  EXPECT_EQ(array.size(), 0u);
  EXPECT_EQ(array.data(), nullptr) << "no storage yet";
  for (int i = 0; i < 3; ++i) array.Append(Item(i));
  array.Set(5, Item(5));
  EXPECT_FALSE(array.empty());
  EXPECT_EQ(array.size(), 3u) << "the slot written above the count is no element";
  EXPECT_EQ(array.data(), &*array.begin());
  const CVArray& view = array;
  EXPECT_EQ(view.data()[2], Item(2));
}

// Swapping exchanges blocks, counts and granularities; no pointer is copied.
TEST(CVArrayIteration, SwapExchangesBlocksCountsAndGranularities) {
  CVArray small(1);
  small.Append(Item(0));
  CVArray large(16);
  for (int i = 1; i < 5; ++i) large.Append(Item(i));
  void* const* const smallBlock = small.data();
  swap(small, large);
  EXPECT_EQ(Walk(small), (std::vector<void*>{Item(1), Item(2), Item(3), Item(4)}));
  EXPECT_EQ(Walk(large), (std::vector<void*>{Item(0)}));
  EXPECT_EQ(large.data(), smallBlock);
  using tevrin_test::ArrayProbe;
  EXPECT_EQ(ArrayProbe::Granularity(small), 16u);
  EXPECT_EQ(ArrayProbe::Size(small), 16u);
  EXPECT_EQ(ArrayProbe::Granularity(large), 1u);
  EXPECT_EQ(ArrayProbe::Size(large), 2u);
  std::swap(small, large);
  EXPECT_EQ(Walk(large), (std::vector<void*>{Item(1), Item(2), Item(3), Item(4)}));
  large.swap(large);
  EXPECT_EQ(large.size(), 4u);
}

}  // namespace
