// SPDX-License-Identifier: MIT
// Tests of KXString: construction, sharing and copy-on-write, exact-fit
// growth, comparison, searching, decimal append, concatenation, adoption, and
// the state left by every failing allocation.
#include <cstdint>      // std::uint64_t
#include <cstring>      // std::strcmp, std::strcpy, std::memcmp
#include <functional>   // std::function in the case tables
#include <memory>       // std::unique_ptr, representations made directly
#include <new>          // std::bad_array_new_length
#include <string>       // snapshots of the text
#include <type_traits>  // std::is_same

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "string_probe.h"
#include "tevrin/strings.h"

namespace {

using Tevrin33::KXString;
using tevrin_test::StringProbe;

// Everything observable about a string's representation, to show that a
// refused or failed operation left it exactly as it was.
struct Snapshot {
  const void* rep;
  // Kept apart from rep because growth of an unshared string replaces the buffer and keeps the
  // representation.
  const char* buffer;
  unsigned int length;
  unsigned int capacity;
  unsigned int refCount;
  // A copy of the characters, so a later write into the same buffer makes two snapshots differ. It
  // ends at the first NUL.
  std::string text;

  // Taking the string by reference leaves its count undisturbed. A null buffer is recorded as "",
  // since std::string cannot be built from a null pointer.
  explicit Snapshot(const KXString& s)
      : rep(&StringProbe::Rep(s)),
        buffer(s.Access()),
        length(s.Length()),
        capacity(StringProbe::Capacity(s)),
        refCount(StringProbe::RefCount(s)),
        text(s.Access() != nullptr ? s.Access() : "") {}

  // Addresses count as well as text: the same characters moved to a new block make the snapshots
  // unequal.
  bool operator==(const Snapshot& o) const {
    return rep == o.rep && buffer == o.buffer && length == o.length && capacity == o.capacity &&
           refCount == o.refCount && text == o.text;
  }
};

// GoogleTest prints a failed comparison through this operator. The two addresses are left out, so
// snapshots that print alike can still differ in representation or buffer.
std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
  return out << "'" << s.text << "' length " << s.length << " capacity " << s.capacity << " refs "
             << s.refCount;
}

// ---- Construction ------------------------------------------------------------

TEST(KXStringConstruct, TextLengthAndRoom) {
  struct Case {
    const char* name;
    std::function<KXString()> make;
    const char* text;
    // Counts the terminator: the room asked for plus one.
    unsigned int capacity;
  };
  // With a second argument n, at most n characters are copied and the buffer is sized by n, not by
  // the text. KXString("abcdef", 3) keeps "abc" in 3 + 1 = 4 bytes, and KXString("ab", 5) keeps
  // both characters in 5 + 1 = 6.
  const Case cases[] = {
      {"default", [] { return KXString(); }, "", 1},
      {"nullptr", [] { return KXString(nullptr); }, "", 1},
      {"empty text", [] { return KXString(""); }, "", 1},
      {"room only", [] { return KXString(100u); }, "", 101},
      {"text", [] { return KXString("abc"); }, "abc", 4},
      {"prefix of text", [] { return KXString("abcdef", 3); }, "abc", 4},
      {"short text, more room", [] { return KXString("ab", 5); }, "ab", 6},
      {"null text with room", [] { return KXString(nullptr, 4); }, "", 5},
      {"empty text with room", [] { return KXString("", 4); }, "", 5},
      {"no characters of text", [] { return KXString("abc", 0); }, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KXString s = c.make();
    ASSERT_NE(s.Access(), nullptr);
    EXPECT_STREQ(s.Access(), c.text);
    EXPECT_EQ(s.Length(), std::strlen(c.text));
    // For the empty texts both sides are the terminator, so index 0 is readable in each row.
    EXPECT_EQ(s[0], c.text[0]);
    EXPECT_EQ(StringProbe::Capacity(s), c.capacity);
    EXPECT_EQ(StringProbe::RefCount(s), 1u);
  }
}

TEST(KXStringConstruct, ReservedRoomTakesAppendsInPlace) {
  KXString s("ab", 5);
  const char* buffer = s.Access();
  // Fills the room to the last byte: 2 + 3 characters and the terminator make 6, the capacity. One
  // character more would need a new buffer.
  s += "cde";
  EXPECT_STREQ(s.Access(), "abcde");
  EXPECT_EQ(s.Access(), buffer);
  EXPECT_EQ(StringProbe::Capacity(s), 6u);
}

// The overloads that sit next to the conversion to const char* must pick this
// class's operations, not the built-in ones on the converted pointer.
TEST(KXStringConstruct, OperatorsNextToTheConversionPickTheClass) {
  const KXString s("ab");
  // Built-in indexing of the converted pointer would yield a const char&, so the plain char type
  // tells the two apart.
  static_assert(std::is_same<decltype(s[0]), char>::value, "s[0] must use KXString::operator[]");
  static_assert(std::is_same<decltype("x" + s), KXString>::value, "\"x\" + s must concatenate");
  static_assert(std::is_same<decltype(s + "x"), KXString>::value, "s + \"x\" must concatenate");
  EXPECT_EQ(s[0], 'a');
  EXPECT_EQ(s[1], 'b');
  EXPECT_EQ(s[-1], '\0');
  // Any integer type indexes the text; a wide index is not cut to 32 bits.
  EXPECT_EQ(s[std::size_t{1}], 'b');
  EXPECT_EQ(s[1L], 'b');
  EXPECT_EQ(s[-1L], '\0');
  // Cut to 32 bits this index would be 0 and give 'a', and the one on the next line would be 1 and
  // give 'b'. Both have to be compared with the length at full width.
  EXPECT_EQ(s[std::size_t{1} << 32], '\0');
  EXPECT_EQ(s[(std::uint64_t{1} << 32) + 1], '\0');

  // Equality compares text, not addresses.
  const char other[] = {'a', 'b', '\0'};
  EXPECT_TRUE(s == other);
  EXPECT_TRUE(other == s);
  EXPECT_FALSE(s != other);
  EXPECT_TRUE(s == "ab");
  EXPECT_TRUE(s != nullptr);
  EXPECT_FALSE(s == nullptr);
  EXPECT_STREQ(("x" + s).Access(), "xab");
  EXPECT_STREQ((s + "x").Access(), "abx");

  // A null text still gets a real buffer with a terminator, unlike OwnString(nullptr), which
  // leaves the string without one.
  const KXString null(nullptr);
  EXPECT_EQ(null.Length(), 0u);
  ASSERT_NE(null.Access(), nullptr);
  EXPECT_EQ(null[0], '\0');
}

// ---- Sharing, assignment and copy-on-write ------------------------------------

TEST(KXStringShare, CopiesShareUntilOneIsAppendedTo) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  KXString a("abc");
  // Read after a is made, so the difference covers b, c and the assignment. Copying and assigning
  // obtain nothing; c's default construction obtains a representation and a buffer.
  const std::size_t before = tevrin_test::TotalAllocations();
  KXString b(a);
  KXString c;
  c = a;
  EXPECT_EQ(tevrin_test::TotalAllocations(), before + 2) << "only c's own empty representation";
  EXPECT_EQ(a.Access(), b.Access());
  EXPECT_EQ(a.Access(), c.Access());
  EXPECT_EQ(StringProbe::RefCount(a), 3u);

  // The append finds three holders, so b moves to a representation of its own and gives up its
  // reference, leaving a and c with 2. The new buffer is exact: 3 + 1 + 1 = 5.
  b += "x";
  EXPECT_STREQ(a.Access(), "abc");
  EXPECT_STREQ(c.Access(), "abc");
  EXPECT_STREQ(b.Access(), "abcx");
  EXPECT_NE(a.Access(), b.Access());
  EXPECT_EQ(StringProbe::RefCount(a), 2u);
  EXPECT_EQ(StringProbe::RefCount(b), 1u);
  EXPECT_EQ(StringProbe::Capacity(b), 5u);
}

TEST(KXStringShare, AssignmentKeepsExactlyOneReference) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  KXString a("abc");
  KXString& alias = a;
  const Snapshot alone(a);
  // The text has a single reference here. An assignment that released the old representation
  // before taking the new one would free the very text it assigns.
  a = alias;
  EXPECT_EQ(Snapshot(a), alone);

  KXString b(a);
  const Snapshot shared(a);
  // Taking a reference and dropping one must cancel out. A count left at 3 would leak the
  // representation, and one left at 1 would free it while two strings use it.
  b = a;  // already sharing: the count stays
  EXPECT_EQ(Snapshot(a), shared);
  EXPECT_EQ(StringProbe::RefCount(a), 2u);

  KXString c("xyz");
  // Read once c exists, so the drop of 2 is exactly c's representation and its buffer.
  const std::size_t live = tevrin_test::LiveAllocations();
  c = a;  // c's own representation and buffer are released
  EXPECT_EQ(tevrin_test::LiveAllocations(), live - 2);
  EXPECT_EQ(StringProbe::RefCount(a), 3u);
  EXPECT_EQ(c.Access(), a.Access());
}

TEST(KXStringShare, WritesThroughAccessShowInEveryHolder) {
  KXString a("abc");
  const KXString b(a);
  // Access(false) hands out the shared buffer without detaching it. Copy-on-write guards the
  // appending operations, not writes through this pointer.
  char* buffer = a.Access(false);
  EXPECT_EQ(buffer, a.Access());
  buffer[0] = 'X';
  EXPECT_STREQ(b.Access(), "Xbc");
  EXPECT_EQ(b.Length(), 3u);
}

// ---- Appending ------------------------------------------------------------------

// Each edit on 'abc' (capacity 4, or 'abc' with extra room), alone or shared
// with a second holder: the text, the capacity that exact-fit growth gives, and
// whether the text stayed in its buffer. A shared string always moves to a
// private representation and the other holder keeps 'abc'.
struct EditCase {
  const char* name;
  unsigned int room;  // 0: KXString("abc"); else KXString("abc", room)
  bool shared;
  // Takes the string by reference, so the same edit can run here and again in the failure sweep.
  std::function<void(KXString&)> edit;
  const char* text;
  unsigned int capacity;
  // The sweep also derives the expected allocations from this flag: none when the text stays in
  // its buffer.
  bool sameBuffer;
};

// Operands made once, so that an edit's own allocations are only the string's.
const KXString kDe("de");
// An empty KXString operand, as opposed to the empty or null const char* operands. None of them
// may move the text.
const KXString kEmpty;
// Typed as const char*, so expressions with it resolve as they would for a text pointer in a
// variable.
const char* const kNoText = nullptr;

// Growth gives length + n + 1: adding "de" takes 3 + 2 + 1 = 6, and n = 100 takes 104 though two
// characters are copied. <<= asks for one byte more, so 7 gives 3 + 1 + 2 = 6. Existing room is
// kept at 11 when unshared and dropped when shared. In the "own tail" rows the source lies in the
// buffer being replaced, so it must be read before that buffer goes. A shared string detaches for
// n = 0, yet not for null text, empty text or a NUL character.
const EditCase kEdits[] = {
    {"fits in room", 10, false, [](KXString& s) { s.Append("de"); }, "abcde", 11, true},
    {"grows exactly", 0, false, [](KXString& s) { s.Append("de"); }, "abcde", 6, false},
    {"growth sized by n", 0, false, [](KXString& s) { s.Append("ab", 100); }, "abcab", 104, false},
    {"n limits the copy", 0, false, [](KXString& s) { s.Append("xyz", 2); }, "abcxy", 6, false},
    {"one character", 0, false, [](KXString& s) { s.Append('d'); }, "abcd", 5, false},
    {"another string", 0, false, [](KXString& s) { s.Append(kDe); }, "abcde", 6, false},
    {"+= string", 0, false, [](KXString& s) { s += kDe; }, "abcde", 6, false},
    {"+= text", 0, false, [](KXString& s) { s += "de"; }, "abcde", 6, false},
    {"<<= grows one byte more", 0, false, [](KXString& s) { s <<= 7; }, "abc7", 6, false},
    {"<<= in room", 10, false, [](KXString& s) { s <<= 42; }, "abc42", 11, true},
    {"n 0 unshared", 0, false, [](KXString& s) { s.Append("xyz", 0); }, "abc", 4, true},
    {"NUL character", 0, false, [](KXString& s) { s.Append('\0'); }, "abc", 4, true},
    {"null text", 0, false, [](KXString& s) { s.Append(nullptr); }, "abc", 4, true},
    {"null text with n", 0, false, [](KXString& s) { s.Append(nullptr, 5); }, "abc", 4, true},
    {"empty text", 0, false, [](KXString& s) { s.Append(""); }, "abc", 4, true},
    {"+= empty", 0, false, [](KXString& s) { s += ""; }, "abc", 4, true},
    {"+= null text", 0, false, [](KXString& s) { s += kNoText; }, "abc", 4, true},
    {"+= empty string", 0, false, [](KXString& s) { s += kEmpty; }, "abc", 4, true},
    {"self", 0, false, [](KXString& s) { s += s; }, "abcabc", 7, false},
    {"self in room", 10, false, [](KXString& s) { s.Append(s); }, "abcabc", 11, true},
    {"own tail", 0, false, [](KXString& s) { s.Append(s.Access() + 1); }, "abcbc", 6, false},
    {"own tail in room", 10, false, [](KXString& s) { s.Append(s.Access() + 1); }, "abcbc", 11, true},
    {"shared", 0, true, [](KXString& s) { s.Append("de"); }, "abcde", 6, false},
    {"shared, room is not kept", 10, true, [](KXString& s) { s.Append("de"); }, "abcde", 6, false},
    {"shared one character", 0, true, [](KXString& s) { s.Append('d'); }, "abcd", 5, false},
    {"shared <<=", 0, true, [](KXString& s) { s <<= 7; }, "abc7", 6, false},
    {"shared n 0 takes a private copy", 0, true, [](KXString& s) { s.Append("xyz", 0); }, "abc", 4, false},
    {"shared self", 0, true, [](KXString& s) { s += s; }, "abcabc", 7, false},
    {"shared own tail", 0, true, [](KXString& s) { s.Append(s.Access() + 1); }, "abcbc", 6, false},
    {"shared NUL character", 0, true, [](KXString& s) { s.Append('\0'); }, "abc", 4, true},
    {"shared empty text", 0, true, [](KXString& s) { s += ""; }, "abc", 4, true},
    {"shared += null text", 0, true, [](KXString& s) { s += kNoText; }, "abc", 4, true},
};

KXString MakeAbc(const EditCase& c) { return c.room == 0 ? KXString("abc") : KXString("abc", c.room); }

TEST(KXStringAppend, TextCapacityAndSharing) {
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.name);
    KXString s = MakeAbc(c);
    KXString holder;
    if (c.shared) holder = s;
    // Taken after sharing and before the edit. An unshared string that grows frees this block, so
    // afterwards the pointer is compared and never read.
    const char* buffer = s.Access();
    c.edit(s);
    EXPECT_STREQ(s.Access(), c.text);
    EXPECT_EQ(s.Length(), std::strlen(c.text));
    EXPECT_EQ(StringProbe::Capacity(s), c.capacity);
    // The old buffer has to survive until the new one is obtained, or a failed allocation would
    // lose the text. A moved text therefore cannot land at the old address.
    EXPECT_EQ(s.Access() == buffer, c.sameBuffer);
    // The buffer is the last block an edit obtains, after the new representation when the string
    // was shared, which is why LastAllocation describes it.
    if (!c.sameBuffer && tevrin_test::InjectionReachesLibrary()) {
      // The recorded capacity is the size of the block behind the text.
      const tevrin_test::Block block = tevrin_test::LastAllocation();
      EXPECT_EQ(block.address, s.Access());
      EXPECT_EQ(block.size, c.capacity);
    }
    if (c.shared) {
      EXPECT_STREQ(holder.Access(), "abc");
      EXPECT_EQ(holder.Access(), buffer);
      // An edit that stayed in place left both strings on one representation. One that moved took
      // s away, so the holder is alone.
      EXPECT_EQ(StringProbe::RefCount(holder), c.sameBuffer ? 2u : 1u);
    } else {
      EXPECT_EQ(StringProbe::RefCount(s), 1u);
    }
  }
}

// The representation's own append ignores the count: every holder sees it.
TEST(KXStringAppend, RepresentationAppendIsSeenByAllHolders) {
  KXString a("ab");
  const KXString b(a);
  // The probe gives const access, so the cast is needed to call the representation's Append
  // directly, past the detaching that KXString::Append does for shared strings.
  auto* rep = const_cast<KXString::KXStringObject*>(&StringProbe::Rep(a));
  rep->Append("cd", 2);
  EXPECT_STREQ(b.Access(), "abcd");
  EXPECT_EQ(a.Access(), b.Access());
  // 2 + 2 characters and the terminator. The new buffer hangs on the shared representation, so
  // both strings follow it.
  EXPECT_EQ(rep->mCapacity, 5u);
}

// Sizes whose buffer would need 2^32 bytes or more are failed allocations,
// thrown before anything changes, rather than capacities that wrap.
TEST(KXStringAppend, SizesBeyond32BitsThrowAndChangeNothing) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::size_t live = tevrin_test::LiveAllocations();
  // One byte for the terminator makes this 2^32, which would wrap to a capacity of 0 in an
  // unsigned int.
  EXPECT_THROW(KXString(4294967295u), std::bad_array_new_length);
  EXPECT_THROW(KXString("ab", 4294967295u), std::bad_array_new_length);
  EXPECT_EQ(tevrin_test::LiveAllocations(), live);

  struct Case {
    const char* name;
    bool shared;
    unsigned int n;
  };
  // The smaller n is the first that does not fit beside "ab": 2 + 4294967293 + 1 = 2^32. The
  // shared rows show that the size is checked before a private copy is made.
  const Case cases[] = {
      {"n 2^32 - 1", false, 4294967295u},
      {"n 2^32 - 1, shared", true, 4294967295u},
      {"length + n + 1 exactly 2^32", false, 4294967293u},
      {"length + n + 1 exactly 2^32, shared", true, 4294967293u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KXString s("ab");
    KXString holder;
    if (c.shared) holder = s;
    const Snapshot before(s);
    // Read after the snapshot, so memory the snapshot holds is counted on both sides.
    const std::size_t liveBefore = tevrin_test::LiveAllocations();
    EXPECT_THROW(s.Append("x", c.n), std::bad_array_new_length);
    EXPECT_EQ(Snapshot(s), before);
    EXPECT_EQ(tevrin_test::LiveAllocations(), liveBefore);
  }
}

// ---- Clear and indexing ---------------------------------------------------------

TEST(KXStringClear, EmptiesWithoutTouchingOtherHolders) {
  KXString a("abc");
  const KXString b(a);
  // A shared string lets go of its representation and takes a new empty one, with one byte for the
  // terminator. b keeps the text and becomes its single holder.
  a.Clear();
  EXPECT_STREQ(a.Access(), "");
  EXPECT_EQ(a.Length(), 0u);
  EXPECT_EQ(StringProbe::Capacity(a), 1u);
  EXPECT_EQ(StringProbe::RefCount(a), 1u);
  EXPECT_STREQ(b.Access(), "abc");
  EXPECT_EQ(StringProbe::RefCount(b), 1u);

  KXString roomy(100u);
  const Snapshot empty(roomy);
  // Already empty, so nothing is replaced and the room of 101 bytes survives for later appends.
  roomy.Clear();
  EXPECT_EQ(Snapshot(roomy), empty) << "an empty string keeps its representation and room";
}

TEST(KXStringIndex, AtAndPastTheLengthGiveNul) {
  const KXString s("abc");
  EXPECT_EQ(s[2u], 'c');
  // Index 3 is where the terminator lies; the rest are beyond the buffer and must be answered from
  // the length without a read.
  for (unsigned int index : {3u, 4u, 1000u, 4294967295u}) EXPECT_EQ(s[index], '\0') << index;
  // -2147483647 - 1 spells the smallest int, since 2147483648 does not fit in an int literal
  // before the minus is applied.
  for (int index : {3, 2147483647, -1, -2147483647 - 1}) EXPECT_EQ(s[index], '\0') << index;
  // No buffer at all: NUL from the length alone.
  const KXString none = KXString::OwnString(nullptr);
  EXPECT_EQ(none[0u], '\0');
  EXPECT_EQ(none[0], '\0');
}

// ---- Comparing ----------------------------------------------------------------

TEST(KXStringCompare, ByteForByteEquality) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  // The prefix pairs run in both directions, so neither side's length may decide alone, and bytes
  // above 0x7f have to compare as themselves.
  const Case cases[] = {
      {"ab", "ab", true},    {"ab", "abc", false},   {"abc", "ab", false},
      {"abc", "abd", false}, {"", "", true},         {"", "a", false},
      {"a", "", false},      {"\xff", "\xff", true}, {"\xff", "\x7f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    const KXString left(c.left);
    const KXString right(c.right);  // built separately: no shared representation
    EXPECT_EQ(left == right, c.equal);
    EXPECT_EQ(left != right, !c.equal);
    EXPECT_EQ(left == c.right, c.equal);
    EXPECT_EQ(left != c.right, !c.equal);
    EXPECT_EQ(c.right == left, c.equal);
    EXPECT_EQ(c.right != left, !c.equal);
  }
  // A null pointer equals no string, not even an empty one, although constructing from null gives
  // an empty string.
  EXPECT_FALSE(KXString("") == nullptr);
  EXPECT_TRUE(KXString("") != nullptr);
  EXPECT_FALSE(kNoText == KXString());
  EXPECT_TRUE(kNoText != KXString());
  EXPECT_TRUE(KXString() == "");
}

// Equality between strings answers from the lengths; equality with text reads
// the text up to its terminator.
TEST(KXStringCompare, LengthShortcutOnlyBetweenStrings) {
  KXString a("ab");
  // The buffer now holds 'a', NUL, NUL. Against KXString("a") the lengths 2 and 1 already differ;
  // against the literal the reading stops at the first NUL and finds the same text.
  a.Access(false)[1] = '\0';  // length stays 2
  EXPECT_FALSE(a == KXString("a"));
  EXPECT_TRUE(a == "a");
}

// A representation without buffer reads as empty text everywhere.
TEST(KXStringCompare, NoBufferIsEmptyText) {
  // The string has a representation but no buffer, so each operation below must test for that
  // before it reads a character.
  KXString none = KXString::OwnString(nullptr);
  EXPECT_EQ(none.Access(), nullptr);
  EXPECT_EQ(static_cast<const char*>(none), nullptr);
  EXPECT_EQ(none.Length(), 0u);
  EXPECT_EQ(none[0], '\0');
  EXPECT_TRUE(none == KXString());
  EXPECT_TRUE(KXString() == none);
  EXPECT_TRUE(none == "");
  EXPECT_FALSE(none != "");
  EXPECT_FALSE(none == "a");
  EXPECT_FALSE(none == KXString("a"));
  // The comparison is false even though Access() itself returns null: the string counts as empty
  // text, not as a null pointer.
  EXPECT_FALSE(none == nullptr);
  EXPECT_TRUE("" == none);
  EXPECT_FALSE(kNoText == none);
  EXPECT_EQ(none.Contains(""), 1);
  EXPECT_EQ(none.Contains(nullptr), 1);
  EXPECT_EQ(none.Contains("a"), 0);
  EXPECT_EQ(none.count("a", 0), 0u);

  none.Clear();
  EXPECT_EQ(none.Access(), nullptr) << "Clear of an empty string does nothing";
  // The caller gets a real array even here, holding just the terminator, and must release it with
  // delete[].
  char* copy = none.Access(true);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0], '\0');
  delete[] copy;

  // There is no old text to carry over, so the first append obtains a buffer of 0 + 2 + 1 = 3
  // bytes.
  none.Append("ab");
  EXPECT_STREQ(none.Access(), "ab");
  EXPECT_EQ(StringProbe::Capacity(none), 3u);
}

// ---- Searching ----------------------------------------------------------------

TEST(KXStringSearch, ContainsAndCount) {
  struct Case {
    const char* text;
    const char* needle;
    // How far the search moves on after a hit, with 0 standing for the needle's own length.
    unsigned int len;
    unsigned int count;
    int contains;
  };
  // In "aaaa" a step of 2 finds "aa" at 0 and 2, while a step of 1 finds it at 0, 1 and 2. In
  // "abcabc" a step of 4 resumes at "bc" and misses the second "abc".
  const Case cases[] = {
      {"aaaa", "aa", 0, 2, 1},                                  // non-overlapping from the left
      {"aaaa", "aa", 1, 3, 1},                                  // overlapping
      {"aaaa", "aa", 2, 2, 1},                                  // len equal to the needle's is the default
      {"abcabc", "abc", 0, 2, 1}, {"abcabc", "abc", 10, 1, 1},  // resumes at the terminator, never past it
      {"abcabc", "abc", 4, 1, 1}, {"abc", "x", 0, 0, 0},       {"abc", "bc", 0, 1, 1}, {"abc", "cb", 0, 0, 0},
      {"abc", "abcd", 0, 0, 0},   {"abc", "", 0, 0, 1},  // an empty needle: no hits, but contained
      {"abc", nullptr, 0, 0, 1},                         // null stands for the empty needle
      {"", "a", 0, 0, 0},         {"", "", 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The null needle is replaced by a word, because appending a null pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::string(c.text) + " / " + (c.needle ? c.needle : "null") + " / " +
                 std::to_string(c.len));
    KXString s(c.text);  // capacity exact: a read past the text leaves the buffer
    EXPECT_EQ(s.count(c.needle, c.len), c.count);
    EXPECT_EQ(s.Contains(c.needle), c.contains);
  }
}

// ---- Decimal append -------------------------------------------------------------

TEST(KXStringDecimal, DigitsAndText) {
  struct Case {
    TevrinULong value;
    unsigned int digits;
    const char* text;
  };
  // The values sit on both sides of a change in digit count. Zero is the special one: it has no
  // significant digit and still needs one character.
  const Case cases[] = {
      {0, 1, "0"},
      {9, 1, "9"},
      {10, 2, "10"},
      {99, 2, "99"},
      {100, 3, "100"},
      {999999999, 9, "999999999"},
      {1000000000, 10, "1000000000"},
      {4294967295u, 10, "4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KXString s("n=");
    EXPECT_EQ(s.computeDigits(c.value), c.digits);
    s <<= c.value;
    EXPECT_STREQ(s.Access(), std::string("n=").append(c.text).c_str());
    // One byte more than exact growth: for 10 the sum is 2 characters of "n=", 2 digits, the
    // terminator and a spare, 6 in all.
    EXPECT_EQ(StringProbe::Capacity(s), 2 + c.digits + 2);
  }
}

// ---- Concatenation ---------------------------------------------------------------

TEST(KXStringConcat, NewTextOrShared) {
  const KXString a("ab");
  struct Case {
    const char* name;
    std::function<KXString()> make;
    const char* text;
    bool sharesA;
    unsigned int capacity;
  };
  // Empty or null text beside a gives back a string sharing a's representation. An empty KXString
  // operand does not take that path and yields new text. New results are exact: KXString("x", 20)
  // + "yz" needs 1 + 2 + 1 = 4, and the left operand's room is not carried over.
  const Case cases[] = {
      {"\"\" + a", [&] { return "" + a; }, "ab", true, 3},
      {"nullptr + a", [&] { return static_cast<const char*>(nullptr) + a; }, "ab", true, 3},
      {"a + \"\"", [&] { return a + ""; }, "ab", true, 3},
      {"a + nullptr", [&] { return a + static_cast<const char*>(nullptr); }, "ab", true, 3},
      {"a + KXString()", [&] { return a + KXString(); }, "ab", false, 3},
      {"KXString() + a", [&] { return KXString() + a; }, "ab", false, 3},
      {"empty + empty", [] { return KXString() + KXString(); }, "", false, 1},
      {"\"x\" + KXString(\"y\")", [] { return "x" + KXString("y"); }, "xy", false, 3},
      {"KXString(\"x\") + \"y\"", [] { return KXString("x") + "y"; }, "xy", false, 3},
      {"a + a", [&] { return a + a; }, "abab", false, 5},
      {"roomy + text", [] { return KXString("x", 20) + "yz"; }, "xyz", false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KXString result = c.make();
    EXPECT_STREQ(result.Access(), c.text);
    EXPECT_EQ(result.Access() == a.Access(), c.sharesA);
    EXPECT_EQ(StringProbe::Capacity(result), c.capacity);
    EXPECT_STREQ(a.Access(), "ab");
    // The result is still alive here, so a shared representation counts 2: a and the result.
    EXPECT_EQ(StringProbe::RefCount(a), c.sharesA ? 2u : 1u);
  }
}

// ---- Adopting and copying out -------------------------------------------------------

TEST(KXStringOwn, AdoptsWithoutCopyAndReleasesWithTheLastHolder) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  // Larger than the text on purpose of the check below: the adopted capacity is taken from the
  // text, 3 + 1 = 4, not from the 8 bytes obtained. The array must come from new[], as the string
  // takes over its release.
  char* text = new char[8];
  std::strcpy(text, "abc");
  // Read with the array already live. After the block both the representation and the array are
  // gone, which leaves one allocation fewer than here.
  const std::size_t live = tevrin_test::LiveAllocations();
  {
    const KXString s = KXString::OwnString(text);
    EXPECT_EQ(s.Access(), text);
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(StringProbe::Capacity(s), 4u);
    EXPECT_EQ(StringProbe::RefCount(s), 1u);
    const KXString copy(s);
    EXPECT_EQ(copy.Access(), text);
  }
  EXPECT_EQ(tevrin_test::LiveAllocations(), live - 1) << "the adopted array went with the string";
}

TEST(KXStringOwn, AccessWithCopyGivesTheCallerANewArray) {
  for (const char* text : {"abc", ""}) {
    SCOPED_TRACE(text);
    const KXString s(text);
    char* copy = s.Access(true);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, s.Access());
    EXPECT_STREQ(copy, text);
    delete[] copy;
  }
  // Exactly Length() bytes are copied, whatever was written into them.
  KXString s("abc");
  s.Access(false)[1] = '\0';
  char* copy = s.Access(true);
  // memcmp over 4 bytes covers 'a', NUL, 'c' and the terminator; a string comparison would stop at
  // the inner NUL.
  EXPECT_EQ(std::memcmp(copy, "a\0c", 4), 0);
  delete[] copy;
}

// The copy's block holds the Length() bytes and the terminator, whatever
// room the string has: a block one byte short would take the NUL past its end.
TEST(KXStringOwn, AccessWithCopyAllocatesTheTextAndItsTerminator) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  KXString nulInside("abc");
  // Written before the table is built, so the string copied into it already has the NUL inside its
  // length of 3.
  nulInside.Access(false)[1] = '\0';
  struct Case {
    const char* name;
    KXString s;
  };
  const Case cases[] = {
      {"text", KXString("abc")},
      {"empty", KXString()},
      {"room beyond the text", KXString("ab", 10)},
      {"NUL inside the length", nulInside},
      {"no buffer", KXString::OwnString(nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char* copy = c.s.Access(true);
    // Read right after the copy is made, since a later allocation would replace the block it
    // describes.
    const tevrin_test::Block block = tevrin_test::LastAllocation();
    EXPECT_EQ(block.address, copy);
    // The room does not count: KXString("ab", 10) gives 3 bytes, not 11. The inner NUL does not
    // shorten the copy either, which takes 4.
    EXPECT_EQ(block.size, c.s.Length() + std::size_t{1});
    EXPECT_EQ(copy[c.s.Length()], '\0');
    delete[] copy;
  }
}

TEST(KXStringRep, CountsAndConstruction) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::size_t live = tevrin_test::LiveAllocations();
  // Made with new because the last DecRef deletes the object. The counts run 1, 2, 1 and then
  // gone, and after the null result rep must not be used again.
  auto* rep = new KXString::KXStringObject(5u);
  EXPECT_EQ(rep->mRefCount, 1u);
  EXPECT_EQ(rep->mCapacity, 6u);
  EXPECT_EQ(rep->mLength, 0u);
  EXPECT_EQ(rep->IncRef(), rep);
  EXPECT_EQ(rep->DecRef(), rep);
  EXPECT_EQ(rep->DecRef(), nullptr);
  EXPECT_EQ(tevrin_test::LiveAllocations(), live);

  char text[] = "abc";
  // With false the constructor copies the text and leaves the caller's array alone. These two
  // objects are automatic, so their scope destroys them and DecRef must not be called on them.
  KXString::KXStringObject copied(text, false);
  EXPECT_NE(copied.mBuffer, text);
  EXPECT_STREQ(copied.mBuffer, "abc");
  EXPECT_EQ(copied.mCapacity, 4u);
  EXPECT_EQ(copied.mLength, 3u);
  KXString::KXStringObject none(nullptr, false);
  EXPECT_EQ(none.mBuffer, nullptr);
  // A capacity of 1 is recorded although there is no buffer, so the capacity does not prove that
  // mBuffer can be written.
  EXPECT_EQ(none.mCapacity, 1u);
  EXPECT_EQ(none.mLength, 0u);
}

// The representation's own append with nothing to add neither grows nor writes.
TEST(KXStringRep, AppendIgnoresNullEmptyAndZeroCount) {
  struct Case {
    const char* name;
    const char* text;
    unsigned int n;
  };
  // By n alone the first two rows would need 0 + 5 + 1 = 6 bytes and outgrow the 3 available, so
  // null and empty text have to be recognised before the size is worked out.
  const Case cases[] = {{"null text", nullptr, 5}, {"empty text", "", 5}, {"n 0", "xyz", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KXString::KXStringObject rep(2u);  // room for 2, empty
    char* buffer = rep.mBuffer;
    rep.Append(c.text, c.n);
    EXPECT_EQ(rep.mBuffer, buffer) << "no growth";
    EXPECT_EQ(rep.mLength, 0u);
    EXPECT_EQ(rep.mCapacity, 3u);
    EXPECT_EQ(rep.mBuffer[0], '\0');
  }
}

// ---- Allocation failure -----------------------------------------------------------

// Every edit above, failed at each of its allocations: the string is exactly
// as it was (same representation, one reference, same text and room), the
// other holder too, and nothing leaks. The number of allocations is part of
// the contract (exact-fit growth, one representation and buffer per copy).
TEST(KXStringFailure, EditsGiveTheStrongGuarantee) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  std::size_t total = 0;
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.name);
    // Growing alone replaces the buffer, one allocation; leaving a shared representation takes a
    // new one and its buffer, two.
    const std::size_t expected = c.sameBuffer ? 0 : c.shared ? 2 : 1;
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      // The string, its holder and the snapshot are made afresh for each pass and outside Run, so
      // that only the edit's own allocations are failed and counted.
      KXString s = MakeAbc(c);
      KXString holder;
      if (c.shared) holder = s;
      const Snapshot before(s);
      // Run returns true when the allocation failure reached the edit, which decides whether the
      // old state or the edited text is expected.
      if (fp.Run([&] { c.edit(s); })) {
        EXPECT_EQ(Snapshot(s), before);
      } else {
        EXPECT_STREQ(s.Access(), c.text);
      }
      if (c.shared) {
        EXPECT_STREQ(holder.Access(), "abc");
      }
    });
    EXPECT_EQ(points, expected);
    total += points;
  }
  RecordProperty("failure_points", static_cast<int>(total));
}

TEST(KXStringFailure, ClearLeavesTheStringAsItWas) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "alone");
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      KXString s("abc");
      KXString holder;
      if (shared) holder = s;
      const Snapshot before(s);
      if (fp.Run([&] { s.Clear(); })) {
        EXPECT_EQ(Snapshot(s), before);
      } else {
        EXPECT_EQ(s.Length(), 0u);
        EXPECT_EQ(StringProbe::RefCount(s), 1u);
      }
      if (shared) {
        EXPECT_STREQ(holder.Access(), "abc");
      }
    });
    // Two even when the string is alone: Clear makes a new representation and buffer instead of
    // emptying its own, and must have both before it gives up the old ones.
    EXPECT_EQ(points, 2u);
  }
}

// Operations that make a new string (or a new array) from `a`: a failure
// leaks nothing and leaves `a` with its single reference.
TEST(KXStringFailure, MakingNewStringsLeaksNothing) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const KXString a("ab");
  struct Case {
    const char* name;
    std::function<void()> make;
    std::size_t points;
  };
  // "string + string" counts 4, two for the temporary KXString("c") and two for the result.
  // Copying, and adding empty text, only share. OwnString(nullptr) obtains a representation and no
  // buffer.
  const Case cases[] = {
      {"default", [] { KXString s; }, 2},
      {"room", [] { KXString s(5u); }, 2},
      {"nullptr", [] { KXString s(nullptr); }, 2},
      {"text", [] { KXString s("abc"); }, 2},
      {"text and n", [] { KXString s("abcdef", 3); }, 2},
      {"copy", [&] { KXString s(a); }, 0},
      {"string + string", [&] { KXString s = a + KXString("c"); }, 4},
      {"string + text", [&] { KXString s = a + "c"; }, 2},
      {"text + string", [&] { KXString s = "c" + a; }, 2},
      {"string + empty text", [&] { KXString s = a + ""; }, 0},
      {"Access(true)", [&] { delete[] a.Access(true); }, 1},
      {"OwnString(nullptr)", [] { KXString s = KXString::OwnString(nullptr); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      // The outcome is not looked at, because a must have one reference and its text whether or
      // not the new string could be made.
      fp.Run(c.make);
      EXPECT_EQ(StringProbe::RefCount(a), 1u);
      EXPECT_STREQ(a.Access(), "ab");
    });
    EXPECT_EQ(points, c.points);
  }
}

// The representation's own construction and growth, also of text lying in its
// own buffer: the strong guarantee at each allocation.
TEST(KXStringFailure, RepresentationOperationsGiveTheStrongGuarantee) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  std::size_t total = 0;

  // Construction: the representation and its buffer both go, or nothing.
  char text[] = "abc";
  total += tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
    // If the buffer cannot be obtained the constructor throws and the new expression frees the
    // object's memory; if it can, unique_ptr deletes the object without using its count.
    fp.Run([&] { std::unique_ptr<KXString::KXStringObject> rep(new KXString::KXStringObject(4u)); });
  });
  total += tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
    fp.Run([&] {
      std::unique_ptr<KXString::KXStringObject> rep(new KXString::KXStringObject(text, false));
      EXPECT_STREQ(rep->mBuffer, "abc");
    });
  });

  struct Case {
    const char* name;
    bool ownTail;
  };
  for (const Case& c : {Case{"other text", false}, Case{"own tail", true}}) {
    SCOPED_TRACE(c.name);
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      KXString::KXStringObject rep(text, false);
      char* buffer = rep.mBuffer;
      // The tail is "bc" inside the representation's own buffer. Growth must copy it before
      // freeing that buffer, and once the append succeeds this pointer no longer refers to live
      // memory.
      const char* appended = c.ownTail ? rep.mBuffer + 1 : "xyz";
      if (fp.Run([&] { rep.Append(appended, 3); })) {
        EXPECT_EQ(rep.mBuffer, buffer);
        EXPECT_STREQ(rep.mBuffer, "abc");
        EXPECT_EQ(rep.mLength, 3u);
        EXPECT_EQ(rep.mCapacity, 4u);
      } else {
        EXPECT_STREQ(rep.mBuffer, c.ownTail ? "abcbc" : "abcxyz");
        // Sized by n in both cases, 3 + 3 + 1 = 7, although the tail supplies only two characters.
        EXPECT_EQ(rep.mCapacity, 7u);
      }
    });
    EXPECT_EQ(points, 1u);
    total += points;
  }
  // Object and buffer for each of the two constructions, then one buffer for each of the two
  // appends.
  EXPECT_EQ(total, 2u + 2u + 2u);
}

// When the representation cannot be made the array stays the caller's.
TEST(KXStringFailure, OwnStringLeavesTheArrayWithTheCaller) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
    // Obtained outside Run and anew in each pass, since a successful adoption uses the array up.
    char* text = new char[4];
    std::strcpy(text, "abc");
    if (fp.Run([&] {
          KXString s = KXString::OwnString(text);
          // Reached only when OwnString has not thrown, so after a failure the pointer still names
          // the caller's array.
          text = nullptr;  // adopted: released with s
          EXPECT_STREQ(s.Access(), "abc");
        })) {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, "abc");
    }
    // Frees the array that was not adopted. After an adoption the pointer is null and delete[]
    // does nothing, so the array is not freed twice.
    delete[] text;
  });
  // The representation is the single allocation, as the text is adopted and not copied.
  EXPECT_EQ(points, 1u);
}

}  // namespace
