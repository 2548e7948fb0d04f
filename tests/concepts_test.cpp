// SPDX-License-Identifier: MIT
// The standard library's C++20 vocabulary as users meet it: the concepts each
// string, container and iterator models (and, in comments, the ones it does
// not and why), then the range algorithms, views and heterogeneous lookup that
// rest on them. Built as C++20 and as C++23 (the rest of the suite is C++17),
// with g++ and with clang++.
#include <algorithm>  // std::ranges::find, equal, sort, contains
#include <concepts>
#include <cstring>     // std::strcmp
#include <functional>  // std::equal_to<>
#include <iterator>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>  // std::swap
#include <vector>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "tevrin/arrays.h"
#include "tevrin/lists.h"
#include "tevrin/strings.h"

namespace {

using Tevrin33::KXString;
using Tevrin33::KXStringEqual;
using Tevrin33::KXStringHash;
using Tevrin33::KXStringSequence;

// ---- KXString ------------------------------------------------------------------------

// Comparable with text of every kind, so that the range algorithms take a
// C string, a view or a std::string as the value sought.
static_assert(std::totally_ordered<KXString>);
static_assert(std::regular<KXString>);
static_assert(std::equality_comparable_with<KXString, const char*>);
static_assert(std::totally_ordered_with<KXString, const char*>);
static_assert(std::totally_ordered_with<KXString, char*>);
static_assert(std::equality_comparable_with<KXString, std::string_view>);
static_assert(std::totally_ordered_with<KXString, std::string_view>);
static_assert(std::equality_comparable_with<KXString, std::string>);
static_assert(std::totally_ordered_with<KXString, std::string>);
static_assert(std::same_as<std::common_reference_t<const KXString&, const char* const&>, KXString>);
// A string literal needs no specialisation: the array converts to a string.
static_assert(std::totally_ordered_with<KXString, const char (&)[3]>);

// Its characters are a contiguous, sized range of const char.
static_assert(std::ranges::contiguous_range<KXString>);
static_assert(std::ranges::sized_range<KXString>);
static_assert(std::ranges::common_range<KXString>);
static_assert(std::same_as<std::ranges::range_reference_t<const KXString&>, const char&>);
// Not a borrowed range: the characters live in the string's representation,
// which a temporary string releases. Not a view: copies share the text, but
// a string owns it, as a container does.
static_assert(!std::ranges::borrowed_range<KXString>);
static_assert(!std::ranges::view<KXString>);
// The text is read through the range; a std::string_view is made by View(),
// since std::string_view's constructor from a range leaves out every type
// that converts to const char*, as KXString does.
static_assert(std::is_constructible_v<std::span<const char>, const KXString&>);

// Copies and swaps never throw (one count step, or none); making a string
// allocates, so the default constructor may throw.
static_assert(std::is_nothrow_copy_constructible_v<KXString>);
static_assert(std::is_nothrow_copy_assignable_v<KXString>);
static_assert(std::is_nothrow_move_constructible_v<KXString>, "moves are the copy: one count step");
static_assert(std::is_nothrow_swappable_v<KXString>);
static_assert(!std::is_nothrow_default_constructible_v<KXString>);

// Heterogeneous lookup: both function objects are transparent.
static_assert(requires { typename KXStringHash::is_transparent; });
static_assert(requires { typename KXStringEqual::is_transparent; });

// ---- KXStringSequence ------------------------------------------------------------------

using SequenceIterator = KXStringSequence::const_iterator;
// Random access to C++20 algorithms; it reads by value (a KXString made from
// the entry), so it is no contiguous iterator, and to C++17 algorithms, whose
// forward iterators must yield true references, an input iterator.
static_assert(std::random_access_iterator<SequenceIterator>);
static_assert(std::sized_sentinel_for<SequenceIterator, SequenceIterator>);
static_assert(!std::contiguous_iterator<SequenceIterator>);
static_assert(std::same_as<std::iter_reference_t<SequenceIterator>, KXString>);
static_assert(
    std::same_as<std::iterator_traits<SequenceIterator>::iterator_category, std::input_iterator_tag>);
static_assert(std::ranges::random_access_range<KXStringSequence>);
static_assert(std::ranges::sized_range<KXStringSequence>);
static_assert(std::ranges::common_range<KXStringSequence>);
// Not a view (copying a sequence takes one reference per entry) and not
// borrowed (its iterators read the sequence itself).
static_assert(!std::ranges::view<KXStringSequence>);
static_assert(!std::ranges::borrowed_range<KXStringSequence>);
static_assert(std::is_nothrow_swappable_v<KXStringSequence>);

// ---- CVArray, VArray ----------------------------------------------------------------

// The elements in use are a contiguous, sized range of void*.
static_assert(std::ranges::contiguous_range<CVArray>);
static_assert(std::ranges::sized_range<CVArray>);
static_assert(std::is_constructible_v<std::span<void*>, CVArray&>);
static_assert(std::is_constructible_v<std::span<void* const>, const CVArray&>);
static_assert(std::is_nothrow_swappable_v<CVArray>);
// VArray is no range: it has slots but no count of elements in use, and no
// swap, through which a CVArray's block would change without its count.
static_assert(!std::ranges::range<VArray>);

// ---- List, ANIList ----------------------------------------------------------------------

// Bidirectional walks. Not sized: a list keeps no count, and counting would
// walk it (ranges::size must not); ranges::empty asks empty(). Not
// swappable: lists own entries and a section, and nodes point at their list.
static_assert(std::ranges::bidirectional_range<List>);
static_assert(!std::ranges::random_access_range<List>);
static_assert(!std::ranges::sized_range<List>);
static_assert(std::ranges::bidirectional_range<ANIList>);
static_assert(std::ranges::bidirectional_range<const ANIList>);
static_assert(requires(const List& list) { std::ranges::empty(list); });
static_assert(!std::is_swappable_v<List>);

// ---- What these give ------------------------------------------------------------------

KXStringSequence Make(std::initializer_list<const char*> texts) {
  KXStringSequence sequence;
  for (const char* text : texts) sequence.Append(text);
  return sequence;
}

// The suite is named for the standard (StandardVocabularyCxx20, ...).
TEST(TEVRIN_CONCEPTS_SUITE, RangeAlgorithmsTakeTextOfEveryKind) {
  const KXStringSequence colours = Make({"red", "green", "blue"});
  const char* key = "green";
  char writable[] = "blue";
  const std::string_view view = "blue";
  const std::string text = "red";
  EXPECT_EQ(std::ranges::find(colours, key) - colours.begin(), 1);
  EXPECT_EQ(std::ranges::find(colours, writable) - colours.begin(), 2);
  EXPECT_EQ(std::ranges::find(colours, view) - colours.begin(), 2);
  EXPECT_EQ(std::ranges::find(colours, text) - colours.begin(), 0);
  EXPECT_EQ(std::ranges::find(colours, "green") - colours.begin(), 1);
  EXPECT_EQ(std::ranges::find(colours, std::string_view("pink")), colours.end());
  EXPECT_TRUE(std::ranges::equal(colours, std::vector<std::string_view>{"red", "green", "blue"}));
  EXPECT_FALSE(std::ranges::equal(colours, std::vector<std::string>{"red", "green"}));
  EXPECT_TRUE(std::ranges::equal(colours, std::vector<const char*>{"red", "green", "blue"}));
#if defined(__cpp_lib_ranges_contains)
  EXPECT_TRUE(std::ranges::contains(colours, view));
  EXPECT_FALSE(std::ranges::contains(colours, std::string("pink")));
#endif

  // Sorting strings and looking them up by a view.
  std::vector<KXString> sorted(colours.begin(), colours.end());
  std::ranges::sort(sorted);
  EXPECT_TRUE(std::ranges::equal(sorted, std::vector<std::string_view>{"blue", "green", "red"}));
  EXPECT_TRUE(std::ranges::binary_search(sorted, std::string_view("green"), std::less<>()));
}

TEST(TEVRIN_CONCEPTS_SUITE, SequenceIteratorsMoveAsIndexesAndViewsApply) {
  const KXStringSequence sequence = Make({"a", "bb", "ccc", "dddd"});
  EXPECT_EQ(std::ranges::size(sequence), 4u);
  EXPECT_FALSE(std::ranges::empty(sequence));
  EXPECT_TRUE(std::ranges::empty(KXStringSequence()));
  const auto begin = std::ranges::begin(sequence);
  EXPECT_EQ(begin[2], "ccc");
  EXPECT_EQ(*(std::ranges::end(sequence) - 1), "dddd");
  EXPECT_EQ(std::ranges::next(begin, 3) - begin, 3);

  // clang++ before 15 cannot compile the views of libstdc++ 12 over any range.
#if !defined(__clang__) || __clang_major__ >= 15
  std::vector<std::string> seen;
  for (KXString s : sequence | std::views::reverse |
                        std::views::filter([](const KXString& s) { return s.Length() % 2 == 0; }))
    seen.emplace_back(s.View());
  EXPECT_EQ(seen, (std::vector<std::string>{"dddd", "bb"}));
#endif
}

TEST(TEVRIN_CONCEPTS_SUITE, StringsAndArraysSpanTheirElements) {
  const KXString s("abc");
  const std::span<const char> characters(s);
  ASSERT_EQ(characters.size(), 3u);
  EXPECT_EQ(characters.data(), s.Access());
  EXPECT_EQ(std::string_view(s.begin(), s.end()), "abc");
  EXPECT_EQ(std::ranges::count(s, 'b'), 1);
  EXPECT_EQ(std::size(s), 3u);
  EXPECT_EQ(std::data(s), s.Access());
  const KXString none = KXString::OwnString(nullptr);
  EXPECT_TRUE(std::ranges::empty(none));
  EXPECT_EQ(std::ranges::distance(none), 0);

  int items[3];
  CVArray array;
  for (int& item : items) array.Append(&item);
  const std::span<void*> elements(array);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[2], &items[2]);
  EXPECT_EQ(std::ranges::size(array), 3u);
}

// The concepts' rule: each comparison of a string with a view equals the
// comparison of their common references.
TEST(TEVRIN_CONCEPTS_SUITE, CommonReferencesCompareAsTheOperands) {
  using Reference = std::common_reference_t<const KXString&, const std::string_view&>;
  const char* const texts[] = {"", "a", "ab", "b", "\xe9"};
  for (const char* left : texts) {
    for (const char* right : texts) {
      SCOPED_TRACE(std::string(left) + " vs " + right);
      const KXString a(left);
      const std::string_view b(right);
      EXPECT_EQ(a == b, Reference(a) == Reference(b));
      EXPECT_EQ(a < b, Reference(a) < Reference(b));
      EXPECT_EQ(b < a, Reference(b) < Reference(a));
      EXPECT_EQ(a == b, std::strcmp(left, right) == 0);
    }
  }
}

// Heterogeneous lookup: a view, a C string or a std::string finds its key
// without a string being made.
TEST(TEVRIN_CONCEPTS_SUITE, UnorderedContainersAreLookedUpByAnyText) {
  std::unordered_map<KXString, int, KXStringHash, KXStringEqual> numbers;
  numbers.emplace("one", 1);
  numbers.emplace("two", 2);
  std::unordered_set<KXString, KXStringHash, std::equal_to<>> words{"alpha", "beta"};
  const std::string two = "two";
  const char* const null = nullptr;

  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::size_t before = tevrin_test::TotalAllocations();
  const auto one = numbers.find(std::string_view("one"));
  const bool hasTwo = numbers.contains(two);
  const bool hasThree = numbers.contains("three");
  const bool hasNull = numbers.contains(null);
  const bool hasBeta = words.contains(std::string_view("beta"));
  EXPECT_EQ(tevrin_test::TotalAllocations(), before) << "no string made for a lookup";

  ASSERT_NE(one, numbers.end());
  EXPECT_EQ(one->second, 1);
  EXPECT_TRUE(hasTwo);
  EXPECT_FALSE(hasThree);
  EXPECT_FALSE(hasNull) << "a null text equals no string";
  EXPECT_TRUE(hasBeta);
  EXPECT_EQ(KXStringHash()(KXString("beta")), KXStringHash()(std::string_view("beta")));
  EXPECT_EQ(KXStringHash()(KXString("beta")), std::hash<KXString>()(KXString("beta")));
}

// Swapping exchanges representations and entries without copying text.
TEST(TEVRIN_CONCEPTS_SUITE, SwapsExchangeWithoutCopying) {
  KXString a("first");
  KXString b("second");
  const char* const aText = a.Access();
  std::ranges::swap(a, b);
  EXPECT_EQ(b.Access(), aText);
  EXPECT_EQ(a, "second");

  KXStringSequence x = Make({"x"});
  KXStringSequence y = Make({"y1", "y2"});
  std::ranges::swap(x, y);
  EXPECT_TRUE(std::ranges::equal(x, std::vector<std::string_view>{"y1", "y2"}));
  EXPECT_TRUE(std::ranges::equal(y, std::vector<std::string_view>{"x"}));
}

}  // namespace
