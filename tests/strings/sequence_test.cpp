// SPDX-License-Identifier: MIT
// Tests of KXStringSequence: entries share their strings' representations,
// keep their order through Remove, copy by sharing, give every reference back,
// and leave the documented state when an allocation fails.
#include <initializer_list>
#include <vector>  // expected entries

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "string_probe.h"
#include "tevrin/strings.h"

namespace {

using Tevrin33::KXString;
using Tevrin33::KXStringSequence;
using tevrin_test::StringProbe;

unsigned int Refs(const KXString& s) { return StringProbe::RefCount(s); }

// The sequence holds exactly `expected`, in order, each entry sharing the
// representation of the string it came from.
void ExpectEntries(const KXStringSequence& seq, std::initializer_list<const KXString*> expected) {
  ASSERT_EQ(seq.Count(), expected.size());
  unsigned int index = 0;
  for (const KXString* s : expected) {
    EXPECT_EQ(seq.Get(index).Access(), s->Access()) << "entry " << index;
    ++index;
  }
}

TEST(KXStringSequence, NewSequenceIsEmpty) {
  const KXStringSequence seq;
  EXPECT_EQ(seq.Count(), 0u);
  const KXString past = seq.Get(0);
  ASSERT_NE(past.Access(), nullptr);
  EXPECT_EQ(past.Length(), 0u);
  EXPECT_EQ(Refs(past), 1u) << "an out-of-range Get makes a string of its own";
  EXPECT_EQ(StringProbe::Capacity(past), 1u) << "room for no character";
}

TEST(KXStringSequence, AppendSharesWithoutCopyingText) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  KXString s("abc");
  KXStringSequence seq;
  seq.Append(s);  // obtains the slot block
  const std::size_t before = tevrin_test::TotalAllocations();
  seq.Append(s);
  {
    const KXString entry = seq.Get(1);
    EXPECT_EQ(entry.Access(), s.Access());
    EXPECT_TRUE(entry == s);
    EXPECT_EQ(Refs(s), 4u) << "s, two entries and the string read back";
  }
  EXPECT_EQ(tevrin_test::TotalAllocations(), before) << "no text copied, no slot block grown";
  EXPECT_EQ(Refs(s), 3u);
  ExpectEntries(seq, {&s, &s});

  s += "x";  // copy-on-write: the entries keep the old text
  EXPECT_STREQ(seq.Get(0).Access(), "abc");
  EXPECT_STREQ(seq.Get(1).Access(), "abc");
  EXPECT_EQ(seq.Get(0).Access(), seq.Get(1).Access());
  EXPECT_STREQ(s.Access(), "abcx");
}

TEST(KXStringSequence, RemoveClosesTheGapAndGivesBackTheReference) {
  const KXString x("X"), y("Y"), z("Z");
  KXStringSequence seq;
  for (const KXString* s : {&x, &y, &z}) seq.Append(*s);
  seq.Remove(1);
  ExpectEntries(seq, {&x, &z});
  EXPECT_EQ(Refs(y), 1u);
  seq.Remove(2);  // past the end: nothing
  ExpectEntries(seq, {&x, &z});
  seq.Remove(0);
  ExpectEntries(seq, {&z});
  EXPECT_EQ(Refs(x), 1u);
  EXPECT_EQ(Refs(z), 2u);
}

// More entries than one granule of slots: order and references survive growth.
TEST(KXStringSequence, ManyEntriesKeepTheirOrder) {
  std::vector<KXString> strings;
  for (int i = 0; i < 25; ++i) {
    strings.emplace_back("n");
    strings.back() <<= static_cast<TevrinULong>(i);
  }
  {
    KXStringSequence seq;
    for (const KXString& s : strings) seq.Append(s);
    ASSERT_EQ(seq.Count(), strings.size());
    for (unsigned int i = 0; i < seq.Count(); ++i) EXPECT_EQ(seq.Get(i).Access(), strings[i].Access()) << i;
    for (const KXString& s : strings) EXPECT_EQ(Refs(s), 2u);
  }
  for (const KXString& s : strings) EXPECT_EQ(Refs(s), 1u) << "the destructor gives every reference back";
}

TEST(KXStringSequence, CopyAndAssignShareEveryEntry) {
  const KXString x("X"), y("Y");
  KXStringSequence source;
  source.Append(x);
  source.Append(y);

  const KXStringSequence copy(source);
  ExpectEntries(copy, {&x, &y});
  ExpectEntries(source, {&x, &y});
  EXPECT_EQ(Refs(x), 3u);

  const KXString old("old");
  KXStringSequence target;
  target.Append(old);
  target = source;
  ExpectEntries(target, {&x, &y});
  EXPECT_EQ(Refs(old), 1u) << "assignment gives back what the target held";
  EXPECT_EQ(Refs(x), 4u);

  KXStringSequence& alias = target;
  target = alias;
  ExpectEntries(target, {&x, &y});
  EXPECT_EQ(Refs(x), 4u);

  const KXStringSequence empty;
  target = empty;
  EXPECT_EQ(target.Count(), 0u);
  EXPECT_EQ(Refs(x), 3u);
}

// Remove moves the later entries down and leaves the pointer it moved in the
// slot past the new count; Clear gives back the references below the count
// only. A second holder keeps y alive, so a reference taken twice shows as a
// count rather than as a freed string.
TEST(KXStringSequence, ClearAfterRemoveGivesBackOnlyTheEntriesHeld) {
  const KXString x("X"), y("Y");
  const KXString otherHolder(y);
  KXStringSequence seq;
  seq.Append(x);
  seq.Append(y);
  seq.Remove(0);
  ExpectEntries(seq, {&y});
  EXPECT_EQ(Refs(y), 3u);
  seq.Clear();
  EXPECT_EQ(Refs(x), 1u);
  EXPECT_EQ(Refs(y), 2u);
}

TEST(KXStringSequence, ClearLeavesTheStringsTheirText) {
  const KXString x("X"), y("Y");
  KXStringSequence seq;
  seq.Append(x);
  seq.Append(y);
  seq.Clear();
  EXPECT_EQ(seq.Count(), 0u);
  EXPECT_STREQ(x.Access(), "X");
  EXPECT_EQ(Refs(x), 1u);
  EXPECT_EQ(Refs(y), 1u);
  EXPECT_EQ(seq.Get(0).Length(), 0u);

  seq.Append(y);  // reusable after Clear
  ExpectEntries(seq, {&y});
}

// ---- Allocation failure -----------------------------------------------------------

// An Append whose entry cannot be stored leaves the sequence and the string's
// count as they were. Appends that need a slot block: the first one, and the
// sixteenth (granularity 10 rounds to 16, and a block of 16 slots holds at
// most 15 entries).
TEST(KXStringSequenceFailure, AppendThatCannotStoreGivesTheReferenceBack) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const KXString s("abc");
  for (unsigned int held : {0u, 15u}) {
    SCOPED_TRACE(held);
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      KXStringSequence seq;
      for (unsigned int i = 0; i < held; ++i) seq.Append(s);
      if (fp.Run([&] { seq.Append(s); })) {
        EXPECT_EQ(seq.Count(), held);
        EXPECT_EQ(Refs(s), 1 + held);
      } else {
        EXPECT_EQ(seq.Count(), held + 1);
        EXPECT_EQ(Refs(s), 2 + held);
      }
    });
    EXPECT_EQ(points, 1u);
    EXPECT_EQ(Refs(s), 1u);
  }
}

// Copying or assigning 20 entries needs two slot blocks (16, then 32 slots).
// A failure leaks nothing; an assignment keeps the entries appended so far,
// each still sharing its source entry, and has given back its old ones.
TEST(KXStringSequenceFailure, CopyAndAssignLeakNothing) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  std::vector<KXString> strings(20, KXString("s"));
  for (KXString& s : strings) s += "x";  // a representation each
  KXStringSequence source;
  for (const KXString& s : strings) source.Append(s);
  const KXString old("old");

  struct Case {
    const char* name;
    bool assign;
  };
  for (const Case& c : {Case{"copy", false}, Case{"assign", true}}) {
    SCOPED_TRACE(c.name);
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      KXStringSequence target;
      target.Append(old);
      const bool failed = fp.Run([&] {
        if (c.assign) {
          target = source;
        } else {
          const KXStringSequence copy(source);
          EXPECT_EQ(copy.Count(), source.Count());
        }
      });
      if (c.assign) {
        EXPECT_EQ(Refs(old), 1u);
        const unsigned int copied = target.Count();
        EXPECT_TRUE(failed ? copied < strings.size() : copied == strings.size()) << copied;
        for (unsigned int i = 0; i < strings.size(); ++i) {
          if (i < copied) {
            EXPECT_EQ(target.Get(i).Access(), strings[i].Access()) << i;
          }
          EXPECT_EQ(Refs(strings[i]), i < copied ? 3u : 2u) << i;
        }
      }
    });
    EXPECT_EQ(points, 2u);
    for (const KXString& s : strings) EXPECT_EQ(Refs(s), 2u) << "only the source's references remain";
  }
}

TEST(KXStringSequenceFailure, GetPastTheEndLeaksNothing) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const KXStringSequence seq;
  const std::size_t points = tevrin_test::SweepAllocationFailures(
      [&](tevrin_test::FailurePoint& fp) { fp.Run([&] { EXPECT_EQ(seq.Get(3).Length(), 0u); }); });
  EXPECT_EQ(points, 2u);
}

}  // namespace
