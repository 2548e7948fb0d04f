// SPDX-License-Identifier: MIT
// Tests of walking a KXStringSequence with range-for and the standard
// algorithms.
#include <algorithm>  // std::find_if, std::find
#include <iterator>   // std::distance, std::iterator_traits
#include <string>
#include <type_traits>
#include <utility>  // std::swap
#include <vector>

#include <gtest/gtest.h>

#include "tevrin/strings.h"

namespace {

using Tevrin33::KXString;
using Tevrin33::KXStringSequence;

using Traits = std::iterator_traits<KXStringSequence::const_iterator>;
// C++17 asks a forward iterator to give a true reference, and operator* here returns a fresh
// KXString, so input is the strongest category the iterator may claim.
static_assert(std::is_same<Traits::iterator_category, std::input_iterator_tag>::value,
              "an input iterator to C++17: entries are read by value");
// C++20 looks at iterator_concept before iterator_category, and its random access concept accepts
// entries returned by value, so both tags can stand side by side.
static_assert(
    std::is_same<KXStringSequence::const_iterator::iterator_concept, std::random_access_iterator_tag>::value,
    "random access to C++20 (tests/concepts_test.cpp checks the concept)");
static_assert(std::is_same<Traits::value_type, KXString>::value, "over strings");
static_assert(std::is_same<Traits::reference, KXString>::value, "by value");
static_assert(std::is_same<KXStringSequence::iterator, KXStringSequence::const_iterator>::value,
              "entries are never written through an iterator");

KXStringSequence Make(std::initializer_list<const char*> texts) {
  KXStringSequence sequence;
  for (const char* text : texts) sequence.Append(text);
  return sequence;
}

// Each text is copied into a std::string, so the result keeps no reference to an entry and stays
// as it was when the sequence later changes.
std::vector<std::string> Texts(const KXStringSequence& sequence) {
  std::vector<std::string> texts;
  for (KXString s : sequence) texts.emplace_back(s.View());
  return texts;
}

TEST(KXStringSequenceIteration, VisitsTheEntriesInOrderSharingThem) {
  EXPECT_TRUE(Texts(KXStringSequence()).empty());

  // The test holds b itself, so its buffer outlives the temporaries read below and its address can
  // be compared with theirs.
  const KXString b("b");
  KXStringSequence sequence = Make({"a"});
  sequence.Append(b);
  sequence.Append("c");
  EXPECT_EQ(Texts(sequence), (std::vector<std::string>{"a", "b", "c"}));
  // With an input category std::distance counts by stepping from begin to end, so this also shows
  // that three increments reach end().
  EXPECT_EQ(std::distance(sequence.begin(), sequence.end()), 3);

  auto it = sequence.begin();
  ++it;
  EXPECT_EQ((*it).Access(), b.Access()) << "the entry's representation, not a copy";
  // The entry is a temporary, so operator-> has to keep it alive until the end of the full
  // expression.
  EXPECT_EQ(it->Length(), 1u);
  // Postfix ++ gives back the old position, index 1, and leaves the iterator at 2. The next line
  // therefore reads "c", and one more step reaches the count, 3.
  EXPECT_EQ((it++)->Access(), b.Access());
  EXPECT_EQ(*it, "c");
  EXPECT_EQ(++it, sequence.end());
}

TEST(KXStringSequenceIteration, StandardAlgorithmsFindEntriesByText) {
  const KXStringSequence sequence = Make({"red", "green", "blue"});
  // The needle is built separately from the entry, so the match rests on equal text and not on a
  // shared buffer.
  const auto green = std::find(sequence.begin(), sequence.end(), KXString("green"));
  ASSERT_NE(green, sequence.end());
  EXPECT_EQ(*green, "green");
  const auto longer =
      std::find_if(sequence.begin(), sequence.end(), [](const KXString& s) { return s.Length() > 4; });
  ASSERT_NE(longer, sequence.end());
  EXPECT_EQ(*longer, "green");
  EXPECT_EQ(std::find(sequence.begin(), sequence.end(), KXString("pink")), sequence.end());
}

// The iterator moves as an index, in steps of any size and both ways, and
// compares as its index.
TEST(KXStringSequenceIteration, MovesAndComparesAsAnIndex) {
  const KXStringSequence sequence = Make({"a", "b", "c", "d"});
  EXPECT_EQ(sequence.size(), 4u);
  EXPECT_FALSE(sequence.empty());
  EXPECT_TRUE(KXStringSequence().empty());

  const auto begin = sequence.begin();
  const auto end = sequence.end();
  EXPECT_EQ(end - begin, 4);
  // The difference is signed although size() is unsigned: 0 - 4 gives -4 and does not wrap.
  EXPECT_EQ(begin - end, -4);
  EXPECT_EQ(*(begin + 2), "c");
  EXPECT_EQ(*(2 + begin), "c");
  EXPECT_EQ(*(end - 1), "d");
  EXPECT_EQ(begin[3], "d");
  EXPECT_EQ((begin + 1)[-1], "a");
  EXPECT_EQ(begin[4], "") << "at the count, as Get reads it";

  // From index 4, --it reads "d" at 3. The postfix form reads "d" again and moves to 2, where "c"
  // is. Then -= 2 lands on 0 and += 3 on 3.
  auto it = end;
  EXPECT_EQ(*--it, "d");
  EXPECT_EQ(*it--, "d");
  EXPECT_EQ(*it, "c");
  it -= 2;
  EXPECT_EQ(it, begin);
  it += 3;
  EXPECT_EQ(*it, "d");

  EXPECT_TRUE(begin < end && begin <= begin && end > begin && end >= end);
  EXPECT_FALSE(end < begin || begin > begin || begin >= end || end <= begin);
}

// Swapping two sequences exchanges their entries without touching a count.
TEST(KXStringSequenceIteration, SwapExchangesTheEntriesAndTheirReferences) {
  const KXString shared("x");
  KXStringSequence one = Make({"a"});
  one.Append(shared);
  KXStringSequence two = Make({"b", "c", "d"});
  // Unqualified, so argument-dependent lookup finds the swap that belongs to the class. The
  // qualified call further down skips that lookup and has to undo this exchange.
  swap(one, two);
  EXPECT_EQ(Texts(one), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(Texts(two), (std::vector<std::string>{"a", "x"}));
  EXPECT_EQ(two.Get(1).Access(), shared.Access());
  std::swap(one, two);
  EXPECT_EQ(Texts(one), (std::vector<std::string>{"a", "x"}));
  one.swap(one);
  EXPECT_EQ(Texts(one), (std::vector<std::string>{"a", "x"}));
}

// The iterator is an index: changes during the walk shift what it reads, and
// reading past the current count gives empty strings, never a bad read.
TEST(KXStringSequenceIteration, ChangesDuringTheWalkShiftWhatItReads) {
  KXStringSequence sequence = Make({"a", "b", "c", "d"});
  std::vector<std::string> seen;
  // The loop takes end() once, at index 4. Index 0 reads "a" and the removal leaves b, c, d; index
  // 1 reads "c" and the append gives b, c, d, e; 2 and 3 read "d" and "e". "b" is skipped. The
  // loop variable holds its own reference, so its text outlives the removal.
  for (KXString s : sequence) {
    seen.emplace_back(s.View());
    if (s == "a") sequence.Remove(0);    // "b" moves under the iterator's next index
    if (s == "c") sequence.Append("e");  // beyond the end() taken at the start
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c", "d", "e"}));

  KXStringSequence cleared = Make({"x", "y"});
  seen.clear();
  // The end index stays 2 after Clear, so the body runs a second time and reads index 1 of an
  // empty sequence, which gives "".
  for (KXString s : cleared) {
    seen.emplace_back(s.View());
    cleared.Clear();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"x", ""}));
}

}  // namespace
