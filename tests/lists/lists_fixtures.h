// SPDX-License-Identifier: MIT
// lists_fixtures.h - helpers shared by the list tests: the counting section,
// probes that check a list's links both ways, and labelled nodes.
#ifndef TEVRIN_TESTS_LISTS_FIXTURES_H
#define TEVRIN_TESTS_LISTS_FIXTURES_H

#include <string>

#include <gtest/gtest.h>

#include "counting_section.h"
#include "tevrin/lists.h"

namespace lists_test {

using tevrin_test::CountingFactory;
using tevrin_test::CountingSection;
using tevrin_test::LockLog;
using tevrin_test::SectionRefused;

// Expects every Enter to have been matched by a Leave, none nested.
inline void ExpectBalanced(const LockLog& log) {
  EXPECT_EQ(log.enters, log.leaves);
  EXPECT_EQ(log.held, 0);
  EXPECT_LE(log.deepest, 1) << "nested";
  EXPECT_EQ(log.unmatched, 0);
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
