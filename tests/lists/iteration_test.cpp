// SPDX-License-Identifier: MIT
// Tests of walking a List and an ANIList with range-for and the standard
// algorithms, also while the list changes under the walk.
#include <algorithm>  // std::find_if, std::find
#include <iterator>   // std::distance, std::iterator_traits, std::reverse_iterator
#include <memory>     // std::unique_ptr
#include <string>
#include <type_traits>
#include <utility>  // std::declval

#include <gtest/gtest.h>

#include "counting_section.h"
#include "tevrin/lists.h"

namespace {

static_assert(std::is_same<std::iterator_traits<List::iterator>::iterator_category,
                           std::bidirectional_iterator_tag>::value,
              "a List walks both ways");
static_assert(std::is_same<std::iterator_traits<List::iterator>::reference, void* const&>::value,
              "data are read, not written");
static_assert(std::is_same<std::iterator_traits<ANIList::iterator>::iterator_category,
                           std::bidirectional_iterator_tag>::value,
              "an ANIList walks both ways");
static_assert(std::is_same<decltype(*std::declval<ANIList&>().begin()), ANINode&>::value, "nodes");
static_assert(std::is_same<decltype(*std::declval<const ANIList&>().begin()), const ANINode&>::value,
              "a const list's nodes are const");
static_assert(std::is_convertible<ANIList::iterator, ANIList::const_iterator>::value, "to const");
static_assert(!std::is_convertible<ANIList::const_iterator, ANIList::iterator>::value, "not from const");

// The address of a letter stands for the letter.
char gLetters[] = "ABCDEFGH";
void* Datum(char letter) { return &gLetters[letter - 'A']; }
char LetterOf(void* data) { return *static_cast<char*>(data); }

std::string Spell(const List& list) {
  std::string letters;
  for (void* data : list) letters += LetterOf(data);
  return letters;
}

TEST(ListIteration, WalksTheDataBothWaysWithoutTheLock) {
  tevrin_test::CountingFactory locks;
  List list(&locks);
  EXPECT_EQ(list.begin(), list.end());
  EXPECT_EQ(Spell(list), "");

  EXPECT_TRUE(list.empty());
  for (char letter : std::string("ABC")) list.Insert(Datum(letter), List::Right, nullptr);
  const int entersAfterInserts = locks.log.enters;
  EXPECT_FALSE(list.empty());

  EXPECT_EQ(Spell(list), "ABC");
  EXPECT_EQ(std::distance(list.begin(), list.end()), 3);
  auto last = list.end();
  --last;
  EXPECT_EQ(LetterOf(*last), 'C');
  EXPECT_EQ(last.Handle(), list.GetMost(List::Right));
  EXPECT_EQ(list.end().Handle(), nullptr);
  std::string backwards;
  for (auto it = std::reverse_iterator<List::iterator>(list.end());
       it != std::reverse_iterator<List::iterator>(list.begin()); ++it)
    backwards += LetterOf(*it);
  EXPECT_EQ(backwards, "CBA");
  EXPECT_EQ(locks.log.enters, entersAfterInserts) << "walks take no lock";
  for (void* handle = list.GetMost(List::Left); handle != nullptr; handle = list.GetMost(List::Left))
    list.Remove(handle);
  EXPECT_TRUE(list.empty());
}

// Each postfix step gives the position it left and moves as the prefix one
// does; from end(), `it--` gives end() and stands on the right-most entry.
TEST(ListIteration, PostfixStepsGiveThePositionTheyLeft) {
  List list;
  for (char letter : std::string("AB")) list.Insert(Datum(letter), List::Right, nullptr);
  List::const_iterator it = list.end();
  const List::const_iterator fromEnd = it--;
  EXPECT_EQ(fromEnd, list.end());
  ASSERT_NE(it, list.end());
  EXPECT_EQ(LetterOf(*it), 'B');
  const List::const_iterator fromB = it--;
  EXPECT_EQ(LetterOf(*fromB), 'B');
  EXPECT_EQ(it, list.begin());
  const List::const_iterator fromA = it++;
  EXPECT_EQ(fromA, list.begin());
  EXPECT_EQ(LetterOf(*it), 'B');
  EXPECT_EQ(LetterOf(*it++), 'B');
  EXPECT_EQ(it, list.end());
}

// What find_if finds is an entry: its handle places and removes entries.
TEST(ListIteration, AFoundEntryHandsOutItsHandle) {
  List list;
  for (char letter : std::string("ABC")) list.Insert(Datum(letter), List::Right, nullptr);
  const auto b = std::find(list.begin(), list.end(), Datum('B'));
  ASSERT_NE(b, list.end());
  list.Insert(Datum('D'), List::Left, b.Handle());
  EXPECT_EQ(Spell(list), "ADBC");
  const auto c = std::find_if(list.begin(), list.end(), [](void* data) { return LetterOf(data) == 'C'; });
  list.Remove(c.Handle());
  EXPECT_EQ(Spell(list), "ADB");
  EXPECT_EQ(std::find(list.begin(), list.end(), Datum('H')), list.end());
}

// Entries never move: the walk survives changes elsewhere and follows the
// list as it is at each step.
TEST(ListIteration, ChangesAwayFromTheCurrentEntryAreFollowed) {
  List list;
  for (char letter : std::string("ABCD")) list.Insert(Datum(letter), List::Right, nullptr);
  std::string seen;
  for (auto it = list.begin(); it != list.end(); ++it) {
    seen += LetterOf(*it);
    if (LetterOf(*it) == 'A') list.Remove(list.GetNext(List::Right, it.Handle()));  // B goes
    if (LetterOf(*it) == 'C') list.Insert(Datum('E'), List::Right, it.Handle());    // visited next
    if (LetterOf(*it) == 'D') list.Insert(Datum('F'), List::Left, nullptr);         // behind the walk
  }
  EXPECT_EQ(seen, "ACED");
  EXPECT_EQ(Spell(list), "FACED");
}

class Letter : public ANINode {
 public:
  Letter(ANIList* list, char name, List::Side side = List::Right) : ANINode(list, side), name(name) {}
  const char name;
};

std::string Spell(const ANIList& list) {
  std::string letters;
  for (const ANINode& node : list) letters += static_cast<const Letter&>(node).name;
  return letters;
}

TEST(ANIListIteration, WalksTheNodesAsTheIteratorDoes) {
  ANIList list;
  EXPECT_EQ(list.begin(), list.end());
  Letter b(&list, 'B');
  Letter c(&list, 'C');
  Letter a(&list, 'A', List::Left);
  EXPECT_EQ(Spell(list), "ABC");

  std::string fromIterator;
  ANIList::Iterator walk(&list, List::Right);
  for (ANINode& node : list) {
    ASSERT_TRUE(walk++);
    EXPECT_EQ(&node, walk.operator->());
    fromIterator += static_cast<Letter&>(node).name;
  }
  EXPECT_EQ(fromIterator, "ABC");

  ANIList::const_iterator last = list.end();
  --last;
  EXPECT_EQ(&*last, &c);
  EXPECT_EQ(last->Narrow(ANINode::GetNarrowInstanceID()), static_cast<const ANINode*>(&c));
  EXPECT_EQ(std::distance(list.begin(), list.end()), 3);
  const auto found = std::find_if(list.begin(), list.end(), [&a](ANINode& n) { return &n == &a; });
  EXPECT_EQ(found, list.begin());
}

// The node walk's postfix steps, over nodes and over const nodes.
TEST(ANIListIteration, PostfixStepsGiveThePositionTheyLeft) {
  ANIList list;
  Letter a(&list, 'A');
  Letter b(&list, 'B');
  ANIList::iterator it = list.end();
  const ANIList::iterator fromEnd = it--;
  EXPECT_EQ(fromEnd, list.end());
  ASSERT_NE(it, list.end());
  EXPECT_EQ(&*it, &b);
  const ANIList::iterator fromB = it--;
  EXPECT_EQ(&*fromB, &b);
  EXPECT_EQ(&*it, &a);
  const ANIList::iterator fromA = it++;
  EXPECT_EQ(&*fromA, &a);
  EXPECT_EQ(&*it, &b);
  EXPECT_EQ(&*it++, &b);
  EXPECT_EQ(it, list.end());

  const ANIList& constant = list;
  ANIList::const_iterator walk = constant.end();
  EXPECT_EQ(walk--, constant.end());
  ASSERT_NE(walk, constant.end());
  EXPECT_EQ(&*walk, &b);
  EXPECT_EQ(&*walk--, &b);
  EXPECT_EQ(&*walk, &a);
}

// A node list has no Erase: a walk that destroys nodes steps past each node
// before destroying it, and one that moves nodes does the same.
TEST(ANIListIteration, AWalkThatStepsFirstMayDestroyOrMoveTheNodeItLeft) {
  ANIList list;
  std::unique_ptr<Letter> nodes[5];
  for (int i = 0; i < 5; ++i) nodes[i] = std::make_unique<Letter>(&list, static_cast<char>('A' + i));
  std::string visited;
  for (auto it = list.begin(); it != list.end();) {
    Letter& node = static_cast<Letter&>(*it++);
    visited += node.name;
    if (node.name == 'A' || node.name == 'C' || node.name == 'E') nodes[node.name - 'A'].reset();
  }
  EXPECT_EQ(visited, "ABCDE");
  EXPECT_EQ(Spell(list), "BD");

  // The same with ANIList::Iterator: take the node, step on, then change it.
  ANIList::Iterator walk(&list, List::Right);
  for (bool more = walk++; more;) {
    ANINode* node = walk.operator->();
    more = walk++;
    if (static_cast<Letter*>(node)->name == 'B') node->Move(List::Right, 0);
  }
  EXPECT_EQ(Spell(list), "DB");
}

// As with ANIList::Iterator: other nodes may come, go and move during the
// walk, which follows the list as it is at each step.
TEST(ANIListIteration, OtherNodesComeGoAndMoveDuringTheWalk) {
  auto list = std::make_unique<ANIList>();
  Letter a(list.get(), 'A');
  auto b = std::make_unique<Letter>(list.get(), 'B');
  Letter c(list.get(), 'C');
  Letter d(list.get(), 'D');
  std::unique_ptr<Letter> e;
  std::string seen;
  for (ANINode& node : *list) {
    const char name = static_cast<Letter&>(node).name;
    seen += name;
    if (name == 'A') b.reset();                                      // the next node goes
    if (name == 'C') e = std::make_unique<Letter>(list.get(), 'E');  // joins at the right end
    if (name == 'D') a.Move(List::Right, 0);                         // behind the walk, to the end
  }
  EXPECT_EQ(seen, "ACDEA") << "a node moved ahead of the walk is visited again";
  EXPECT_EQ(Spell(*list), "CDEA");
}

}  // namespace
