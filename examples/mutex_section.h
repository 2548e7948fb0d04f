// SPDX-License-Identifier: MIT
// mutex_section.h - a CriticalSection over std::mutex and the factory that
// makes it: real mutual exclusion for a List, ANIList or handler chain.
//
// Header-only, for applications and the example programs to copy or include:
//
//   MutexSectionFactory locks;   // must outlive every list built with it
//   ANIList nodes(&locks);       // insertions and removals now exclude each other
//
// The library only orders insertions and removals against each other; a
// thread that walks a list while another changes it must order the two itself.
#ifndef TEVRIN_EXAMPLES_MUTEX_SECTION_H
#define TEVRIN_EXAMPLES_MUTEX_SECTION_H

#include <mutex>

#include "tevrin/lists.h"

/// A section that holds a std::mutex while entered. Not re-entrant, which the
/// library never needs: it does not enter a section it already holds.
/// Not copyable (the mutex is not).
class MutexSection : public CriticalSection {
 public:
  MutexSection() = default;
  MutexSection(const MutexSection&) = delete;
  MutexSection& operator=(const MutexSection&) = delete;
  ~MutexSection() override = default;

  /// Blocks until this thread holds the mutex. Throws std::system_error when
  /// the platform refuses the lock (the list operation then changes nothing).
  void Enter() override { mMutex.lock(); }
  /// Releases the mutex; the caller must hold it.
  void Leave() override { mMutex.unlock(); }

 private:
  std::mutex mMutex;  ///< the lock itself
};

/// Makes one MutexSection per list. The list owns the section and hands it
/// back to Delete when it is destroyed; the factory keeps no state, so one
/// factory can serve any number of lists on any thread.
class MutexSectionFactory : public CriticalSectionFactory {
 public:
  /// A new MutexSection (plain new, as Delete requires). Throws
  /// std::bad_alloc when it cannot be allocated, and so the list's
  /// constructor does.
  CriticalSection* Create() override { return new MutexSection; }
};

#endif  // TEVRIN_EXAMPLES_MUTEX_SECTION_H
