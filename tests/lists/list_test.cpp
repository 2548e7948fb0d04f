// SPDX-License-Identifier: MIT
// Tests of the doubly-linked list: placement, removal, null handles, side
// values, ownership and allocation failure.
#include <iterator>  // std::next
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "lists_fixtures.h"
#include "tevrin/lists.h"

namespace {

using namespace lists_test;

// An out-of-range side; it must act as Right.
const List::Side kOther = static_cast<List::Side>(7);
// A second out-of-range side, with all 32 bits set: used unchecked as an index, it would reach far
// outside a two-element array.
const List::Side kAllOnes = static_cast<List::Side>(0xFFFFFFFFu);

// One insertion of N into a list spelled as before. The reference is a letter, not a handle,
// because handles exist only once the list is filled. The allocation failure test runs the same
// rows and expects before again when the insertion fails.
struct InsertCase {
  const char* before;
  List::Side side;
  char ref;  // letter of the reference entry; 0 for a null ref
  const char* after;
};

// With a null ref the side names an end of the whole list, so Left turns ABC into NABC. With a ref
// it names a side of that entry, so Left of B gives ANBC. The out-of-range sides must give what
// Right gives: kOther at A yields ANBC.
const InsertCase kInsertCases[] = {
    {"", List::Left, 0, "N"},          {"", List::Right, 0, "N"},         {"", kOther, 0, "N"},
    {"ABC", List::Right, 0, "ABCN"},   {"ABC", List::Left, 0, "NABC"},    {"ABC", List::Right, 'C', "ABCN"},
    {"ABC", List::Right, 'A', "ANBC"}, {"ABC", List::Right, 'B', "ABNC"}, {"ABC", List::Left, 'A', "NABC"},
    {"ABC", List::Left, 'B', "ANBC"},  {"ABC", List::Left, 'C', "ABNC"},  {"A", List::Left, 'A', "NA"},
    {"A", List::Right, 'A', "AN"},     {"ABC", kOther, 'A', "ANBC"},      {"ABC", kAllOnes, 0, "ABCN"},
};

TEST(ListInsert, PlacesTheEntryOnTheSideOfRefOrAtTheEnd) {
  for (const InsertCase& c : kInsertCases) {
    SCOPED_TRACE(std::string(c.before) + " side " + std::to_string(c.side) + " ref " + (c.ref ? c.ref : '0'));
    ListProbe list;
    Fill(list, c.before);
    void* ref = c.ref != 0 ? list.HandleOf(c.ref) : nullptr;
    void* handle = list.Insert(Datum('N'), c.side, ref);
    EXPECT_EQ(list.Order(), c.after);
    // The handle returned must be that of the new entry, not of ref or a neighbour.
    EXPECT_EQ(handle, list.HandleOf('N'));
    EXPECT_EQ(list.Access(handle), Datum('N'));
  }
}

TEST(ListInsert, SingleEntryIsBothEndsWithNoNeighbours) {
  ListProbe list;
  void* only = list.Insert(Datum('A'), List::Left, nullptr);
  EXPECT_EQ(list.GetMost(List::Left), only);
  EXPECT_EQ(list.GetMost(List::Right), only);
  EXPECT_EQ(list.GetNext(List::Left, only), nullptr);
  EXPECT_EQ(list.GetNext(List::Right, only), nullptr);
}

// Access gives null both for a null handle and for an entry that holds a null datum, so a caller
// tells the two apart by the handle. Order spells such an entry as a dash.
TEST(ListInsert, NullDatumIsStoredLikeAnyOther) {
  ListProbe list;
  Fill(list, "A");
  void* handle = list.Insert(nullptr, List::Right, nullptr);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(list.Access(handle), nullptr);
  EXPECT_EQ(list.Order(), "A-");
}

// The three removals from ABC cover the left end, the middle and the right end. Removing A from a
// list of one must clear both ends at once.
TEST(ListRemove, UnlinksTheEntryAndMendsTheEnds) {
  struct Case {
    const char* before;
    char removed;  // 0 for a null handle
    const char* after;
  } const cases[] = {
      {"A", 'A', ""},     {"ABC", 'A', "BC"}, {"ABC", 'B', "AC"},
      {"ABC", 'C', "AB"}, {"ABC", 0, "ABC"},  {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " remove " + (c.removed ? c.removed : '0'));
    ListProbe list;
    Fill(list, c.before);
    list.Remove(c.removed != 0 ? list.HandleOf(c.removed) : nullptr);
    EXPECT_EQ(list.Order(), c.after);
  }
}

// A walk that erases the chosen entries as it goes visits every entry once,
// leaves the others linked both ways, and takes the section once per erase.
TEST(ListErase, RemovesTheChosenEntriesDuringAWalk) {
  struct Case {
    const char* erased;
    const char* after;
  } const cases[] = {
      {"", "ABCDE"}, {"A", "BCDE"}, {"E", "ABCD"}, {"C", "ABDE"},
      {"BC", "ADE"}, {"ACE", "BD"}, {"AB", "CDE"}, {"ABCDE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("erase ") + c.erased);
    CountingFactory locks;
    ListProbe list(&locks);
    Fill(list, "ABCDE");
    const int entersBefore = locks.log.enters;
    std::string visited;
    for (auto it = list.begin(); it != list.end();) {
      const char letter = LetterOf(*it);
      visited += letter;
      // After Erase the old position no longer stands on an entry of the list, so the walk goes on
      // from the one returned. For BC, erasing B returns C, which is visited and erased in its
      // turn, and D follows.
      it = std::string(c.erased).find(letter) != std::string::npos ? list.Erase(it) : std::next(it);
    }
    EXPECT_EQ(visited, "ABCDE");
    EXPECT_EQ(list.Order(), c.after);
    // Subtracting entersBefore leaves out the locking done by Fill. Erasing ACE must then add
    // exactly 3, with nothing for the reads and steps of the walk.
    EXPECT_EQ(locks.log.enters - entersBefore, static_cast<int>(std::string(c.erased).size()));
    ExpectBalanced(locks.log);
  }
}

// Erase returns the right neighbour of what it removed, and end() after the
// right-most entry; erasing end() removes nothing but still takes the
// section, as Remove(nullptr) does.
TEST(ListErase, ReturnsThePositionThatFollowedAndTakesEndAsNone) {
  CountingFactory locks;
  ListProbe list(&locks);
  Fill(list, "ABC");
  // The second entry, B, goes, so the position returned stands on C.
  const auto c = list.Erase(std::next(list.begin()));
  ASSERT_NE(c, list.end());
  EXPECT_EQ(LetterOf(*c), 'C');
  EXPECT_EQ(list.Erase(c), list.end());
  EXPECT_EQ(list.Order(), "A");

  const int entersBefore = locks.log.enters;
  EXPECT_EQ(list.Erase(list.end()), list.end());
  EXPECT_EQ(list.Order(), "A");
  EXPECT_EQ(locks.log.enters, entersBefore + 1);
  ExpectBalanced(locks.log);
}

// GetNext from a null handle gives null, not an end of the list, so a walk by handles has to start
// with GetMost and stops at the first null.
TEST(ListWalk, NullHandlesAndEmptyListsGiveNull) {
  ListProbe list;
  EXPECT_EQ(list.GetMost(List::Left), nullptr);
  EXPECT_EQ(list.GetMost(List::Right), nullptr);
  Fill(list, "AB");
  EXPECT_EQ(list.Access(nullptr), nullptr);
  EXPECT_EQ(list.GetNext(List::Left, nullptr), nullptr);
  EXPECT_EQ(list.GetNext(List::Right, nullptr), nullptr);
}

// For each side in the loop the far end must be C and the neighbour of A must be B. The checks
// after it show that Left still goes the other way.
TEST(ListWalk, SidesOtherThanLeftActAsRight) {
  ListProbe list;
  Fill(list, "ABC");
  void* a = list.HandleOf('A');
  for (List::Side side : {List::Right, kOther, kAllOnes}) {
    SCOPED_TRACE(static_cast<unsigned>(side));
    EXPECT_EQ(list.GetMost(side), list.HandleOf('C'));
    EXPECT_EQ(list.GetNext(side, a), list.HandleOf('B'));
  }
  EXPECT_EQ(list.GetMost(List::Left), a);
  EXPECT_EQ(list.GetNext(List::Left, list.HandleOf('B')), a);
}

// Counts its destructions, to show that the list never releases its data.
struct CountedDatum {
  explicit CountedDatum(int& destroyed) : mDestroyed(destroyed) {}
  ~CountedDatum() { ++mDestroyed; }
  int& mDestroyed;
};

TEST(ListLifetime, DestructionFreesEntriesAndLeavesTheData) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  int destroyed = 0;
  std::vector<CountedDatum*> data;
  for (int i = 0; i < 3; ++i) data.push_back(new CountedDatum(destroyed));
  // Taken after the data are allocated, so the 3 added inside the scope are the entries alone, one
  // per insertion.
  const std::size_t live = tevrin_test::LiveAllocations();
  {
    List list;
    for (CountedDatum* d : data) list.Insert(d, List::Right, nullptr);
    EXPECT_EQ(tevrin_test::LiveAllocations(), live + 3);
  }
  EXPECT_EQ(tevrin_test::LiveAllocations(), live);
  EXPECT_EQ(destroyed, 0);
  // The test still owns the data. These deletions raise destroyed to 3, so the check for 0 has to
  // come first.
  for (CountedDatum* d : data) delete d;
}

// Spells the list it guards each time it is left: what a section sees of
// the list after each insertion and removal.
class WatchingSection : public CriticalSection {
 public:
  WatchingSection(const List*& list, std::vector<std::string>& seen) : mList(list), mSeen(seen) {}
  // Walking takes no section, so this walk does not lead back into Leave. The list pointer must be
  // set before the first call, since it is used without a null check.
  void Leave() override {
    std::string order;
    for (void* e = mList->GetMost(List::Left); e != nullptr; e = mList->GetNext(List::Right, e))
      order += LetterOf(mList->Access(e));
    mSeen.push_back(order);
  }

 private:
  // A reference to the factory's pointer, because the section is made while the list is being
  // constructed, when that pointer is still null. The address stored afterwards is seen through
  // it.
  const List*& mList;
  std::vector<std::string>& mSeen;
};

class WatchingFactory : public CriticalSectionFactory {
 public:
  CriticalSection* Create() override { return new WatchingSection(list, seen); }
  const List* list = nullptr;
  // Kept in the factory, so the spellings can be read after the list and its section are gone.
  std::vector<std::string> seen;
};

TEST(ListLifetime, DestructionRemovesTheEntriesFromLeftToRight) {
  WatchingFactory factory;
  {
    List list(&factory);
    // Must come before Fill, whose insertions already call Leave.
    factory.list = &list;
    Fill(list, "ABC");
    // Drops the spellings recorded by the insertions, so that only the removals made by the
    // destructor are compared.
    factory.seen.clear();
  }
  // BC is what remains once A is gone, then C, then nothing. Removal from the right would have
  // given AB, A and the empty string.
  EXPECT_EQ(factory.seen, (std::vector<std::string>{"BC", "C", ""}));
}

TEST(ListInsert, AllocationFailureLeavesTheListUnchangedAndTheSectionLeft) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  for (const InsertCase& c : kInsertCases) {
    SCOPED_TRACE(std::string(c.before) + " side " + std::to_string(c.side) + " ref " + (c.ref ? c.ref : '0'));
    // Each run builds its own factory and list, so a failed insertion cannot affect the next run.
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      CountingFactory factory;
      ListProbe list(&factory);
      Fill(list, c.before);
      void* ref = c.ref != 0 ? list.HandleOf(c.ref) : nullptr;
      // Only the insertion goes through fp.Run; filling the list and finding ref are setup and
      // stay outside it.
      const bool failed = fp.Run([&] { list.Insert(Datum('N'), c.side, ref); });
      EXPECT_EQ(list.Order(), failed ? c.before : c.after);
      // Enters and leaves must match after a failure too, which shows that the exception did not
      // leave the section held.
      ExpectBalanced(factory.log);
    });
    EXPECT_EQ(points, 1u);  // the entry is the only allocation
  }
}

}  // namespace
