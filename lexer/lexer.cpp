// SimpLex: longest-first matching of fixed patterns over a character stream.
#include "tevrin/lexer.h"

#include <cstdint>  // std::uintptr_t
#include <memory>   // std::unique_ptr, so that a failed step frees what it made

using Tevrin33::KXString;

namespace {

// ---- The working stack -----------------------------------------------------------

// Pending characters of one Input call or one Flush pass: one character per
// slot, its 8-bit value widened to a pointer-sized integer, the top at index
// 0. Push and Pop do what Insert(0, ...) and Remove(0) do, inline: the first
// Push obtains the block of 16 null slots that CheckSize would, and growth
// goes through Insert, so the blocks obtained (16 slots at the first Push,
// one more granule whenever the count reaches the slot count) are exactly
// Insert's. The first block is taken here because every Input call makes one
// and the calls through the exported array functions cost as much as the
// allocation itself.
class CharStack : public CVArray {
 public:
  CharStack() : CVArray(16) {}

  bool IsEmpty() const { return mCount == 0; }
  // NUL when empty.
  char Top() const { return mCount == 0 ? '\0' : ToChar(mItems[0]); }
  // Removes and returns the top; NUL when empty.
  char Pop() {
    if (mCount == 0) return '\0';
    const char top = ToChar(mItems[0]);
    for (unsigned int slot = 1; slot < mCount; ++slot) mItems[slot - 1] = mItems[slot];
    --mCount;
    return top;
  }
  void Push(char ch) {
    if (mSize == 0) {
      mItems = new void*[16];
      for (unsigned int slot = 0; slot < 16; ++slot) mItems[slot] = nullptr;
      mSize = 16;
    }
    if (mCount + 1 < mSize) {
      for (unsigned int slot = mCount; slot > 0; --slot) mItems[slot] = mItems[slot - 1];
      mItems[0] = ToSlot(ch);
      ++mCount;
    } else {
      Insert(0, ToSlot(ch));
    }
  }
  // Pushes the first `held` characters of `text` back, the last first, so that
  // text[0] ends on top and the stream's order is restored. When the block
  // has room for all of them they go in with one shift; otherwise one Push at
  // a time, so that growth happens exactly where single pushes would grow it.
  void GiveBack(const char* text, unsigned int held) {
    if (mCount + held < mSize) {
      for (unsigned int slot = mCount; slot > 0; --slot) mItems[slot - 1 + held] = mItems[slot - 1];
      for (unsigned int k = 0; k < held; ++k) mItems[k] = ToSlot(text[k]);
      mCount += held;
      return;
    }
    while (held > 0) {
      --held;
      Push(text[held]);
    }
  }

 private:
  static void* ToSlot(char ch) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(static_cast<unsigned char>(ch)));
  }
  static char ToChar(void* slot) {
    return static_cast<char>(static_cast<unsigned char>(reinterpret_cast<std::uintptr_t>(slot)));
  }
};

// ---- Records and the start index ----------------------------------------------

// Layout of the start index block (unsigned ints), for n patterns:
//   [0]                 n, the pattern count the block describes
//   [1 + c]             the first pattern index whose text starts with byte c, or n
//   [kChainStart + i]   the next index after i whose text starts with the same byte, or n
// Following the chain from a head visits exactly the patterns that begin with
// that byte, in list order, ending at n.
constexpr unsigned int kHeadStart = 1;
constexpr unsigned int kChainStart = kHeadStart + 256;

unsigned int StartIndexSize(unsigned int patterns) { return kChainStart + patterns; }

unsigned char FirstByte(const SimpLex::Pattern* pattern) {
  return static_cast<unsigned char>(pattern->mText.Access()[0]);
}

const SimpLex::Pattern* RecordAt(const CVArray& patterns, unsigned int index) {
  return static_cast<const SimpLex::Pattern*>(patterns.Get(index));
}

// Fills `table` (StartIndexSize(patterns.Count()) entries) for `patterns`.
void BuildStartIndex(const CVArray& patterns, unsigned int* table) {
  const unsigned int count = patterns.Count();
  table[0] = count;
  for (unsigned int c = 0; c < 256; ++c) table[kHeadStart + c] = count;
  for (unsigned int i = count; i-- > 0;) {
    const unsigned char first = FirstByte(RecordAt(patterns, i));
    table[kChainStart + i] = table[kHeadStart + first];
    table[kHeadStart + first] = i;
  }
}

// The first pattern index at or after `from` whose text starts with `ch`, or
// the pattern count when there is none. Every pattern skipped fails at once on
// `ch` at a start position, giving nothing back, so jumping over them changes
// nothing the plain one-by-one walk would show. Requires: from <= count.
unsigned int NextStart(const CVArray& patterns, const unsigned int* table, unsigned int from,
                       unsigned char ch) {
  const unsigned int count = patterns.Count();
  if (table != nullptr && table[0] == count) {
    unsigned int index = table[kHeadStart + ch];
    while (index < from) index = table[kChainStart + index];
    return index;
  }
  // No index that matches the list (a derived class changed mPatterns, or an
  // assignment failed half-way): the plain walk.
  unsigned int index = from;
  while (index < count && FirstByte(RecordAt(patterns, index)) != ch) ++index;
  return index;
}

// Whether (index, matched) is a partial match of one of `patterns`.
bool IsPartialMatch(const CVArray& patterns, unsigned int index, unsigned int matched) {
  return matched > 0 && index < patterns.Count() && matched < RecordAt(patterns, index)->mText.Length();
}

// The next pattern after `index` that starts with the same byte, as NextStart
// would find it from index + 1.
unsigned int NextWithSameStart(const CVArray& patterns, const unsigned int* table, unsigned int index) {
  if (table != nullptr && table[0] == patterns.Count()) return table[kChainStart + index];
  return NextStart(patterns, nullptr, index + 1, FirstByte(RecordAt(patterns, index)));
}

}  // namespace

// ---- SimpLex ---------------------------------------------------------------------

SimpLex::SimpLex() : mPatterns(16), mPatternIndex(0), mMatched(0), mStartIndex(nullptr) { SimpLex::Reset(); }

// Delegating: once SimpLex() has run the object is complete, so a failure in
// this body runs the destructor, which deletes the records copied so far.
SimpLex::SimpLex(const SimpLex& other) : SimpLex() {
  const unsigned int count = other.mPatterns.Count();
  for (unsigned int i = 0; i < count; ++i) {
    std::unique_ptr<Pattern> copy(new Pattern(*RecordAt(other.mPatterns, i)));
    if (mPatterns.Append(copy.get())) copy.release();
  }
  if (mPatterns.Count() != 0) {
    mStartIndex = new unsigned int[StartIndexSize(mPatterns.Count())];
    BuildStartIndex(mPatterns, mStartIndex);
  }
  mPatternIndex = other.mPatternIndex;
  mMatched = other.mMatched;
}

SimpLex::~SimpLex() {
  const unsigned int count = mPatterns.Count();
  for (unsigned int i = 0; i < count; ++i) delete static_cast<Pattern*>(mPatterns.Get(i));
  mPatterns.Clear();
  delete[] mStartIndex;
}

SimpLex& SimpLex::operator=(const SimpLex& other) {
  if (&other == this) return *this;
  const unsigned int count = other.mPatterns.Count();
  std::unique_ptr<unsigned int[]> table(count != 0 ? new unsigned int[StartIndexSize(count)] : nullptr);

  const unsigned int own = mPatterns.Count();
  for (unsigned int i = 0; i < own; ++i) delete static_cast<Pattern*>(mPatterns.Get(i));
  mPatterns.Clear();
  delete[] mStartIndex;
  mStartIndex = nullptr;
  mPatternIndex = 0;
  mMatched = 0;

  // A failure from here on leaves this lexer idle with the records copied so
  // far, matched by the plain walk until an index describes them again.
  for (unsigned int i = 0; i < count; ++i) {
    std::unique_ptr<Pattern> copy(new Pattern(*RecordAt(other.mPatterns, i)));
    if (mPatterns.Append(copy.get())) copy.release();
  }
  if (table) {
    BuildStartIndex(mPatterns, table.get());
    mStartIndex = table.release();
  }
  mPatternIndex = other.mPatternIndex;
  mMatched = other.mMatched;
  return *this;
}

void SimpLex::AddPattern(const KXString& pattern, int token) {
  const unsigned int length = pattern.Length();
  if (length == 0) return;
  const unsigned int count = mPatterns.Count();
  unsigned int position = 0;
  while (position < count && length < RecordAt(mPatterns, position)->mText.Length()) ++position;

  // Everything that can fail happens before the list changes.
  std::unique_ptr<unsigned int[]> table(new unsigned int[StartIndexSize(count + 1)]);
  std::unique_ptr<Pattern> record(new Pattern{pattern, token});
  if (!mPatterns.Insert(position, record.get())) return;
  record.release();

  // Keep a pending match on its own record: the pattern it names moved up.
  if (mMatched > 0 && position <= mPatternIndex) ++mPatternIndex;

  BuildStartIndex(mPatterns, table.get());
  delete[] mStartIndex;
  mStartIndex = table.release();
}

void SimpLex::Input(char ch) {
  if (mPatterns.Count() == 0) {
    Output(ch);
    return;
  }
  // Only a partial match, or a start position part-way down the list (Flush
  // feeding characters back), is carried on; anything else (left by an Output
  // override calling back in) starts afresh.
  if (mMatched == 0 ? mPatternIndex >= mPatterns.Count()
                    : !IsPartialMatch(mPatterns, mPatternIndex, mMatched)) {
    mPatternIndex = 0;
    mMatched = 0;
  }

  CharStack pending;
  pending.Push(ch);
  // Members are read afresh on every step: an Output override may have added
  // patterns or reset the lexer.
  while (!pending.IsEmpty()) {
    const unsigned char top = static_cast<unsigned char>(pending.Top());
    if (mMatched == 0) {
      mPatternIndex = NextStart(mPatterns, mStartIndex, mPatternIndex, top);
      if (mPatternIndex == mPatterns.Count()) {
        Output(pending.Pop());
        mPatternIndex = 0;
        mMatched = 0;
        continue;
      }
    }
    const Pattern* pattern = RecordAt(mPatterns, mPatternIndex);
    const char* text = pattern->mText.Access();
    if (static_cast<unsigned char>(text[mMatched]) == top) {
      pending.Pop();
      if (++mMatched == pattern->mText.Length()) {
        Output(pattern->mToken);
        mPatternIndex = 0;
        mMatched = 0;
      }
      continue;
    }
    // The pattern fails at this start position: its held characters go back
    // on the stack, and the next pattern that can start here is tried.
    const unsigned int next = NextWithSameStart(mPatterns, mStartIndex, mPatternIndex);
    pending.GiveBack(text, mMatched);
    mMatched = 0;
    mPatternIndex = next;
    if (mPatternIndex == mPatterns.Count()) {
      Output(pending.Pop());
      mPatternIndex = 0;
      mMatched = 0;
    }
  }
}

void SimpLex::Input(const char* text, std::size_t length) {
  if (text == nullptr) return;
  for (std::size_t i = 0; i < length; ++i) Input(text[i]);
}

void SimpLex::Reset() {
  mPatternIndex = 0;
  mMatched = 0;
}

void SimpLex::Flush() {
  // Each pass declares the pattern being matched unable to complete and feeds
  // its held characters in again from the next pattern on; a shorter partial
  // match that this leaves is settled by the next pass.
  while (IsPartialMatch(mPatterns, mPatternIndex, mMatched)) {
    CharStack given;
    const Pattern* pattern = RecordAt(mPatterns, mPatternIndex);
    given.GiveBack(pattern->mText.Access(), mMatched);
    mMatched = 0;
    if (++mPatternIndex == mPatterns.Count()) {
      Output(given.Pop());
      // Both numbers: an Output override may have left a partial match.
      mPatternIndex = 0;
      mMatched = 0;
    }
    while (!given.IsEmpty()) Input(given.Pop());
  }
  // Already idle unless an Output override called back in or a derived class
  // wrote a state that is no partial match.
  SimpLex::Reset();
}

void SimpLex::Output(int /*token*/) {}

void SimpLex::Output(char /*ch*/) {}
