// Bad input the subsystem suites leave out (null sections, null text through
// the remaining operators, labels and patterns without a buffer), and
// allocation-failure sweeps of the string representation's own operations.
// docs/bad-input.md names the test behind every row of its table.
#include <memory>  // std::unique_ptr
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "tevrin/dispatch.h"
#include "tevrin/lexer.h"
#include "tevrin/lists.h"
#include "tevrin/strings.h"

using Tevrin33::KXString;

namespace {

// ---- Sections --------------------------------------------------------------------

class CountingSection : public CriticalSection {
 public:
  void Enter() override { ++enters; }
  void Leave() override { ++leaves; }
  int enters = 0;
  int leaves = 0;
};

TEST(BadInputSection, GuardOnNullDoesNothingOnEveryWayOut) {
  CountingSection outer;
  {
    ScopedCS held(&outer);
    { ScopedCS guard(nullptr); }
    EXPECT_THROW(
        {
          ScopedCS guard(nullptr);
          throw std::runtime_error("leaving by exception");
        },
        std::runtime_error);
    EXPECT_EQ(outer.enters, 1) << "a null guard touches no other section";
    EXPECT_EQ(outer.leaves, 0);
  }
  EXPECT_EQ(outer.leaves, 1);
}

// ---- Null text through the operators the string suite leaves out -----------------

// A string's state, for a one-line comparison before and after.
struct Seen {
  explicit Seen(const KXString& s) : text(s.Access() ? s.Access() : "(none)"), buffer(s.Access()) {}
  std::string text;
  const char* buffer;
  bool operator==(const Seen& other) const { return text == other.text && buffer == other.buffer; }
};

TEST(BadInputText, NullTextChangesNothingAndComparesUnequal) {
  const char* const none = nullptr;
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "alone");
    KXString s("abc");
    KXString other;
    if (shared) other = s;
    const Seen before(s);
    s += none;  // no copy-on-write either: null text is no append at all
    EXPECT_EQ(Seen(s), before);
    EXPECT_EQ(s.Access() == other.Access(), shared);
  }

  const KXString empty;
  EXPECT_FALSE(none == empty);
  EXPECT_TRUE(none != empty);
  EXPECT_TRUE("" == empty);
  EXPECT_FALSE("" != empty);
  EXPECT_TRUE("" == KXString::OwnString(nullptr));
  EXPECT_FALSE(none == KXString::OwnString(nullptr));
}

TEST(BadInputText, RepresentationAppendIgnoresNullEmptyAndZeroCount) {
  struct Case {
    const char* name;
    const char* text;
    unsigned int n;
  };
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

// ---- Counts at the top of the 32-bit range ---------------------------------------

// A count near 2^32 needs a block of as many slots, which no test can
// allocate. A derived class may write the members, though, so this one
// claims such a block over a real one of 16 slots for the length of one call.
class ClaimingArray : public CVArray {
 public:
  ClaimingArray() { Set(0, this); }  // a real block of 16 slots
  template <class Call>
  bool WithClaim(unsigned int size, unsigned int count, Call call) {
    const unsigned int realSize = mSize, realCount = mCount;
    mSize = size;
    mCount = count;
    const bool result = call(*this);
    mSize = realSize;
    mCount = realCount;
    return result;
  }
  void* const* Slots() const { return mItems; }
};

TEST(BadInputArray, InsertAndAppendRefuseACountWithNoSlotCount) {
  // Granularity 16: the largest block is 0xFFFFFFF0 slots, so a count of
  // 0xFFFFFFEF has no room to grow into.
  ClaimingArray array;
  void* const* block = array.Slots();
  EXPECT_FALSE(array.WithClaim(0xFFFFFFF0u, 0xFFFFFFEFu, [](CVArray& a) { return a.Append(&a); }));
  EXPECT_FALSE(array.WithClaim(0xFFFFFFF0u, 0xFFFFFFEFu, [](CVArray& a) { return a.Insert(0, &a); }));
  EXPECT_FALSE(
      array.WithClaim(0xFFFFFFF0u, 0xFFFFFFEFu, [](CVArray& a) { return a.Insert(0xFFFFFFEFu, &a); }));
  EXPECT_EQ(array.Slots(), block) << "no block was obtained or released";
  EXPECT_EQ(array.Count(), 0u);
  EXPECT_EQ(array.Get(0), &array) << "nothing was written";
  for (unsigned int slot = 1; slot < 16; ++slot) EXPECT_EQ(array.Get(slot), nullptr) << slot;
}

// ---- Labels and patterns without a buffer ------------------------------------------

// OwnString(nullptr) gives a string whose representation has no buffer; it
// reads as empty text, so as a label it is the empty label and as a pattern
// an empty one.
class Handler : public RDCHandler {
 public:
  Handler(RDCDispatcher* dispatcher, std::vector<char>* calls, char name)
      : RDCHandler(dispatcher, List::Right), mCalls(calls), mName(name) {}

 protected:
  void Process(RDCData*) override { mCalls->push_back(mName); }

 private:
  std::vector<char>* mCalls;
  char mName;
};

TEST(BadInputLabel, LabelWithoutBufferIsTheEmptyLabel) {
  const KXString none = KXString::OwnString(nullptr);
  std::vector<char> calls;
  RDCDispatcher dispatcher;
  Handler a(&dispatcher, &calls, 'a'), b(&dispatcher, &calls, 'b'), c(&dispatcher, &calls, 'c');
  ASSERT_TRUE(a.Activate("A"));

  EXPECT_FALSE(b.Activate(none)) << "refused in a chain, like the empty label";
  EXPECT_FALSE(b.IsActive());
  EXPECT_EQ(dispatcher.Find(none), &b) << "names the left-most unlabelled handler";

  ASSERT_TRUE(c.Activate("C"));
  dispatcher.PlaceAfter(none, "C");  // moves b, the left-most unlabelled one
  ASSERT_TRUE(b.Activate("B"));
  RDCData data(true);
  dispatcher.Process(&data);
  EXPECT_EQ(std::string(calls.begin(), calls.end()), "acb");

  Handler unchained(nullptr, &calls, 'f');
  EXPECT_FALSE(unchained.Activate(none)) << "a free handler takes it, and stays inactive";
  EXPECT_EQ(unchained.GetLabel().Length(), 0u);
}

class Lexer : public SimpLex {
 public:
  void Add(const KXString& text, int token) { AddPattern(text, token); }
  unsigned int Patterns() const { return mPatterns.Count(); }
  std::string out;

 protected:
  void Output(int token) override { out += "<" + std::to_string(token) + ">"; }
  void Output(char ch) override { out += ch; }
};

TEST(BadInputPattern, PatternWithoutBufferIsIgnoredAndAnEmptyLexerSettlesNothing) {
  Lexer lexer;
  lexer.Add(KXString::OwnString(nullptr), 1);
  EXPECT_EQ(lexer.Patterns(), 0u);
  lexer.Flush();
  lexer.Reset();
  EXPECT_EQ(lexer.out, "") << "Flush and Reset without patterns give nothing";
  lexer.Input('x');
  lexer.Input('\0');
  EXPECT_EQ(lexer.out, std::string("x\0", 2));
}

// ---- Allocation failure in the representation's own operations ---------------------

TEST(RobustnessFailure, RepresentationOperationsGiveTheStrongGuarantee) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  std::size_t total = 0;

  // Construction: the representation and its buffer both go, or nothing.
  char text[] = "abc";
  total += tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
    fp.Run([&] { std::unique_ptr<KXString::KXStringObject> rep(new KXString::KXStringObject(4u)); });
  });
  total += tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
    fp.Run([&] {
      std::unique_ptr<KXString::KXStringObject> rep(new KXString::KXStringObject(text, false));
      EXPECT_STREQ(rep->mBuffer, "abc");
    });
  });

  // Growth, also of text lying in the representation's own buffer.
  struct Case {
    const char* name;
    bool ownTail;
  };
  for (const Case& c : {Case{"other text", false}, Case{"own tail", true}}) {
    SCOPED_TRACE(c.name);
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      KXString::KXStringObject rep(text, false);
      char* buffer = rep.mBuffer;
      const char* appended = c.ownTail ? rep.mBuffer + 1 : "xyz";
      if (fp.Run([&] { rep.Append(appended, 3); })) {
        EXPECT_EQ(rep.mBuffer, buffer);
        EXPECT_STREQ(rep.mBuffer, "abc");
        EXPECT_EQ(rep.mLength, 3u);
        EXPECT_EQ(rep.mCapacity, 4u);
      } else {
        EXPECT_STREQ(rep.mBuffer, c.ownTail ? "abcbc" : "abcxyz");
        EXPECT_EQ(rep.mCapacity, 7u);
      }
    });
    EXPECT_EQ(points, 1u);
    total += points;
  }
  EXPECT_EQ(total, 2u + 2u + 2u);
}

}  // namespace
