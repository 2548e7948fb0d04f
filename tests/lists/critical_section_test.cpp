// SPDX-License-Identifier: MIT
// Tests of the pluggable section, its factory and the scope guard, and of how
// a list uses them.
#include <stdexcept>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "lists_fixtures.h"
#include "tevrin/lists.h"

namespace {

using namespace lists_test;

// Checks that ScopedCS enters a section once and leaves it once, by normal exit or by exception,
// that the base factory makes no section, and that a List enters its section once per Insert or
// Remove and not on a walk. The sections and factories count calls into a log that outlives the
// guard or list under test, so counts can be compared before, during and after a scope. A list
// asks its factory for a section at construction and has it destroyed at its own destruction,
// after the entries are removed.
TEST(ScopedCS, EntersAtConstructionAndLeavesOnEveryWayOut) {
  LockLog log;
  CountingSection section(log);
  {
    ScopedCS guard(&section);
    EXPECT_EQ(log.enters, 1);
    EXPECT_EQ(log.leaves, 0);
  }
  EXPECT_EQ(log.leaves, 1);

  EXPECT_THROW(
      {
        ScopedCS guard(&section);
        throw std::runtime_error("leaving by exception");
      },
      std::runtime_error);
  EXPECT_EQ(log.enters, 2);
  EXPECT_EQ(log.leaves, 2);
}

TEST(ScopedCS, NullSectionDoesNothingOnEveryWayOut) {
  LockLog log;
  CountingSection outer(log);
  {
    ScopedCS held(&outer);
    { ScopedCS guard(nullptr); }
    EXPECT_THROW(
        {
          ScopedCS guard(nullptr);
          throw std::runtime_error("leaving by exception");
        },
        std::runtime_error);
    EXPECT_EQ(log.enters, 1) << "a null guard touches no other section";
    EXPECT_EQ(log.leaves, 0);
  }
  EXPECT_EQ(log.leaves, 1);
}

TEST(CriticalSectionFactory, BaseCreatesNoSection) {
  CriticalSectionFactory factory;
  EXPECT_EQ(factory.Create(), nullptr);
  factory.Delete(nullptr);  // must be harmless
}

// A section whose destruction is observable.
class DestroyedSection : public CriticalSection {
 public:
  explicit DestroyedSection(int& destroyed) : mDestroyed(destroyed) {}
  ~DestroyedSection() override { ++mDestroyed; }

 private:
  int& mDestroyed;
};

TEST(CriticalSectionFactory, DeleteRunsTheDerivedDestructorAndFreesTheSection) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  CriticalSectionFactory factory;
  int destroyed = 0;
  CriticalSection* section = new DestroyedSection(destroyed);
  // Taken after the new, so the count includes the section. A Delete that ran the destructor
  // without freeing the memory would leave it at live, not live - 1.
  const std::size_t live = tevrin_test::LiveAllocations();
  factory.Delete(section);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(tevrin_test::LiveAllocations(), live - 1);
}

// Counts Create while making no section, as the base factory does.
class NoSectionFactory : public CriticalSectionFactory {
 public:
  CriticalSection* Create() override {
    ++created;
    // The base gives null, so the list must run unlocked, while the counter still shows that the
    // factory was asked.
    return CriticalSectionFactory::Create();
  }
  int created = 0;
};

TEST(ListSection, ListsWithoutASectionRunUnlocked) {
  ListProbe bare;
  EXPECT_EQ(bare.Lock(), nullptr);

  NoSectionFactory factory;
  {
    ListProbe list(&factory);
    EXPECT_EQ(factory.created, 1);
    EXPECT_EQ(list.Lock(), nullptr);
    Fill(list, "AB");
    list.Remove(list.GetMost(List::Left));
    EXPECT_EQ(list.Order(), "B");
  }
  // Still one: a null section is not asked for again by an insertion, a removal or the destructor.
  EXPECT_EQ(factory.created, 1);
}

TEST(ListSection, EveryInsertAndRemoveEntersOnceAndWalksNever) {
  CountingFactory factory;
  ListProbe list(&factory);
  EXPECT_EQ(factory.log.created, 1);
  EXPECT_EQ(factory.log.enters, 0);

  void* a = list.Insert(Datum('A'), List::Right, nullptr);
  void* b = list.Insert(Datum('B'), List::Right, a);
  list.Insert(Datum('C'), List::Left, a);
  EXPECT_EQ(factory.log.enters, 3);

  // The order is CAB here. Removing B leaves CA, and the null removal brings the count from 4 to
  // 5.
  list.Remove(b);
  list.Remove(nullptr);  // changes nothing, still takes the section
  EXPECT_EQ(factory.log.enters, 5);
  ExpectBalanced(factory.log);

  // The walks, for their locking only.
  (void)list.Access(a);
  (void)list.Access(nullptr);
  (void)list.GetMost(List::Left);
  (void)list.GetMost(List::Right);
  (void)list.GetNext(List::Left, a);
  (void)list.GetNext(List::Right, nullptr);
  EXPECT_EQ(factory.log.enters, 5);
  EXPECT_EQ(list.Order(), "CA");
}

TEST(ListSection, DestructionRemovesEachEntryThenDeletesTheSectionOnce) {
  CountingFactory factory;
  // Declared outside the inner scope because the comparison comes after the list is gone.
  int entersBefore = 0;
  {
    ListProbe list(&factory);
    Fill(list, "ABC");
    entersBefore = factory.log.enters;
  }
  // One locked removal per entry, all of them before the section went.
  EXPECT_EQ(factory.log.enters, entersBefore + 3);
  EXPECT_EQ(factory.log.entersAtDestroy, entersBefore + 3);
  EXPECT_EQ(factory.log.destroyed, 1);
  EXPECT_EQ(factory.log.created, 1);
  ExpectBalanced(factory.log);
}

}  // namespace
