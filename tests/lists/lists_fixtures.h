// lists_fixtures.h - helpers shared by the list tests: a section that counts
// its calls, probes that check a list's links both ways, and labelled nodes.
#ifndef TEVRIN_TESTS_LISTS_FIXTURES_H
#define TEVRIN_TESTS_LISTS_FIXTURES_H

#include <string>

#include <gtest/gtest.h>

#include "tevrin/lists.h"

namespace lists_test {

// What the sections of one CountingFactory saw. Plain counters: the log must
// not allocate, or it would disturb the allocation-failure sweeps.
struct LockLog {
  int created = 0;    // sections made by Create
  int destroyed = 0;  // sections destroyed (through Delete)
  int enters = 0;
  int leaves = 0;
  int held = 0;              // entered and not yet left
  int nested = 0;            // Enter calls made while already held
  int entersAtDestroy = -1;  // `enters` when the section was destroyed
  int refuseIn = -1;         // when 0, the next Enter throws SectionRefused; counts down
};

// What a refused Enter throws, as a platform lock may (std::system_error).
struct SectionRefused {};

class CountingSection : public CriticalSection {
 public:
  explicit CountingSection(LockLog& log) : mLog(log) {}
  ~CountingSection() override {
    ++mLog.destroyed;
    mLog.entersAtDestroy = mLog.enters;
  }
  void Enter() override {
    if (mLog.refuseIn >= 0 && mLog.refuseIn-- == 0) throw SectionRefused();
    if (mLog.held != 0) ++mLog.nested;
    ++mLog.held;
    ++mLog.enters;
  }
  void Leave() override {
    --mLog.held;
    ++mLog.leaves;
  }

 private:
  LockLog& mLog;
};

class CountingFactory : public CriticalSectionFactory {
 public:
  CriticalSection* Create() override {
    ++log.created;
    return new CountingSection(log);
  }
  LockLog log;
};

// Expects every Enter to have been matched by a Leave, none nested.
inline void ExpectBalanced(const LockLog& log) {
  EXPECT_EQ(log.enters, log.leaves);
  EXPECT_EQ(log.held, 0);
  EXPECT_EQ(log.nested, 0);
}

// Data for plain lists: the address of a letter stands for that letter.
inline char gLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline void* Datum(char letter) { return &gLetters[letter - 'A']; }
inline char LetterOf(void* data) { return data == nullptr ? '-' : *static_cast<char*>(data); }

// A node that carries a letter and shows its link state.
class Named : public ANINode {
 public:
  Named(ANIList* list, char letter, List::Side side = List::Right) : ANINode(list, side), name(letter) {}
  ANIList* LinkedList() const { return mList; }
  void* Handle() const { return mHandle; }
  const char name;
};

// Every node in a test's ANIList is a Named.
inline char NameOf(void* data) {
  return data == nullptr ? '-' : static_cast<Named*>(static_cast<ANINode*>(data))->name;
}

// A list with its insides visible. Order() walks the entries through their
// own links, left to right and back, checks the ends and every pair of
// neighbours, and spells the data with `label`.
template <class Base>
class Probe : public Base {
 public:
  using Base::Base;

  // Longer than any list of these tests: a walk past it has found a cycle.
  static constexpr std::size_t kCycleGuard = 1u << 20;

  std::string Order(char (*label)(void*) = LetterOf) const {
    std::string forward;
    const List::Node* previous = nullptr;
    for (const List::Node* e = this->mLeftMost; e != nullptr; previous = e, e = e->mRight) {
      EXPECT_EQ(e->mLeft, previous) << "broken left link after '" << forward << "'";
      forward += label(e->mData);
      if (forward.size() > kCycleGuard) break;  // a cycle
    }
    EXPECT_EQ(this->mRightMost, previous) << "right end is not the last entry";
    std::string backward;
    for (const List::Node* e = this->mRightMost; e != nullptr && backward.size() <= kCycleGuard; e = e->mLeft)
      backward.insert(backward.begin(), label(e->mData));
    EXPECT_EQ(forward, backward) << "links disagree";
    return forward;
  }

  // Handle of the first entry whose datum spells `letter`; null when none.
  void* HandleOf(char letter, char (*label)(void*) = LetterOf) const {
    for (List::Node* e = this->mLeftMost; e != nullptr; e = e->mRight)
      if (label(e->mData) == letter) return e;
    return nullptr;
  }

  CriticalSection* Lock() const { return this->mLock; }
};

using ListProbe = Probe<List>;
using NodeListProbe = Probe<ANIList>;

// Appends one entry per letter at the right end.
inline void Fill(List& list, const std::string& letters) {
  for (char letter : letters) list.Insert(Datum(letter), List::Right, nullptr);
}

}  // namespace lists_test

#endif  // TEVRIN_TESTS_LISTS_FIXTURES_H
