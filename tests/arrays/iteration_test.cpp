// SPDX-License-Identifier: MIT
// Tests of walking a CVArray with range-for and the standard algorithms.
#include <algorithm>  // std::find_if, std::reverse, std::count
#include <iterator>   // std::distance, std::iterator_traits
#include <type_traits>
#include <utility>  // std::declval
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
