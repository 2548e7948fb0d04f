// SPDX-License-Identifier: MIT
// counting_section.h - a section that counts its calls, and the factory that makes it.
//
// Shared by the tests, which compare the counts with what an operation must
// do, and by the fuzz targets, which check them after every step; it needs
// neither GoogleTest nor the allocation hooks.
#ifndef TEVRIN_TESTS_COUNTING_SECTION_H
#define TEVRIN_TESTS_COUNTING_SECTION_H

#include "tevrin/lists.h"

namespace tevrin_test {

// What the sections of one CountingFactory saw. Plain counters: the log must
// not allocate, or it would disturb the allocation-failure sweeps.
struct LockLog {
  int created = 0;    // sections made by Create
  int destroyed = 0;  // sections destroyed (through Delete)
  int enters = 0;
  int leaves = 0;
  int held = 0;              // entered and not yet left
  int deepest = 0;           // most entered at once: above 1, an Enter came while held
  int unmatched = 0;         // Leave calls made while not held
  int entersAtDestroy = -1;  // `enters` when the section was destroyed
  int refuseIn = -1;         // when 0, the next Enter throws SectionRefused; counts down

  // Every Enter matched by a Leave, in order, none nested.
  bool Balanced() const { return enters == leaves && held == 0 && deepest <= 1 && unmatched == 0; }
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
    if (++mLog.held > mLog.deepest) mLog.deepest = mLog.held;
    ++mLog.enters;
  }
  void Leave() override {
    if (mLog.held == 0) ++mLog.unmatched;
    --mLog.held;
    ++mLog.leaves;
  }

 private:
  LockLog& mLog;
};

// Makes CountingSections that all write to `log`.
class CountingFactory : public CriticalSectionFactory {
 public:
  CriticalSection* Create() override {
    ++log.created;
    return new CountingSection(log);
  }
  LockLog log;
};

}  // namespace tevrin_test

#endif  // TEVRIN_TESTS_COUNTING_SECTION_H
