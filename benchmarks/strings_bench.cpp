// SPDX-License-Identifier: MIT
// Strings: KXString and KXStringSequence against std::string,
// std::shared_ptr<const std::string> and std::vector<std::string>.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint32_t
#include <cstring>  // std::memcpy, std::strlen
#include <memory>   // std::shared_ptr
#include <string>
#include <vector>

#include "bench_pairs.h"
#include "tevrin/strings.h"

using Tevrin33::KXString;
using Tevrin33::KXStringSequence;

namespace {

// Deterministic text of `length` lower-case letters.
std::string Text(std::size_t length, char first = 'a') {
  // Filled with blanks first, only to give the string its length; the loop then overwrites all of
  // them.
  std::string text(length, ' ');
  // Since 7 and 26 share no factor, 26 consecutive values of i reach 26 different offsets, and i /
  // 26 shifts the pattern by one on the next run. With first = 'a' the text starts a, h, o, v, c,
  // and index 26 gives (182 + 1) % 26 = 1, a 'b'. Neighbouring characters therefore always differ,
  // which the search cases rely on.
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(first + (i * 7 + i / 26) % 26);
  return text;
}

// These strings need static storage, because the benchmark templates below take their addresses as
// template arguments.
const std::string kShort = Text(10);   // fits std::string's inline buffer
const std::string kLong = Text(1024);  // 1 KiB
const std::string kLongOther = Text(1024, 'b');

// The floor of the documented representation: a heap record plus a buffer of
// exactly the room asked for, reallocated to exactly length + n + 1 bytes on
// every append that does not fit, the text copied each time. The ".floor"
// cases measure it on the same work, so that the cost of the design itself is
// told apart from the cost of its implementation.
struct ExactFitString {
  // Owned by the record, released in ExactFitDelete, and kept null-terminated between calls.
  char* buffer;
  // Bytes allocated, terminator included, whereas length leaves the terminator out. The text fits
  // as long as length < capacity.
  unsigned int capacity;
  unsigned int length;
};
// Appends n characters, which need no terminator of their own. The text must not lie inside
// s->buffer: when the string grows, the old buffer is released before the new characters are
// copied.
inline void ExactFitAppend(ExactFitString* s, const char* text, unsigned int n) {
  // The test is <= because the terminator needs a byte too. With capacity 11 and length 0, adding
  // 10 gives 11 <= 10, so the text fits; adding 11 gives 11 <= 11 and reallocates to 12 bytes.
  if (s->capacity <= s->length + n) {
    char* grown = new char[s->length + n + 1];
    // The extra byte is the old terminator, so the string must already be terminated here, even
    // when empty. The old buffer may go only after this copy.
    std::memcpy(grown, s->buffer, s->length + 1);
    delete[] s->buffer;
    s->buffer = grown;
    s->capacity = s->length + n + 1;
  }
  // The first new character lands on the old terminator, so length must still hold the old value
  // here, and a new terminator is written once it has moved on.
  std::memcpy(s->buffer + s->length, text, n);
  s->length += n;
  s->buffer[s->length] = '\0';
}
// Returns an empty string with space for `room` characters plus the terminator; the caller hands
// it to ExactFitDelete. A room of 0 is valid and gives a one-byte buffer.
inline ExactFitString* ExactFitNew(unsigned int room) {
  ExactFitString* s = new ExactFitString{new char[room + 1], room + 1, 0};
  // ExactFitAppend copies length + 1 bytes when it grows, so this byte has to be set even before
  // the first append.
  s->buffer[0] = '\0';
  return s;
}
// The buffer goes first, since its address is read from the record.
inline void ExactFitDelete(ExactFitString* s) {
  delete[] s->buffer;
  delete s;
}
// ---- Construction ---------------------------------------------------------

template <const std::string* Source>
void ConstructOurs(benchmark::State& state) {
  // Fetched outside the timed loop, so that an iteration covers building the string from a bare
  // pointer and destroying it again, and nothing else.
  const char* text = Source->c_str();
  for (auto _ : state) {
    KXString s(text);
    // Makes the compiler treat the pointer as used; otherwise it could drop a string that nobody
    // reads.
    benchmark::DoNotOptimize(s.Access());
  }
}
template <const std::string* Source>
void ConstructPeer(benchmark::State& state) {
  const char* text = Source->c_str();
  for (auto _ : state) {
    std::string s(text);
    benchmark::DoNotOptimize(s.data());
  }
}
// Two allocations (record and buffer) and one copy of the text.
template <const std::string* Source>
void ConstructFloor(benchmark::State& state) {
  const char* text = Source->c_str();
  for (auto _ : state) {
    // Measured inside the loop because the two constructors it is compared with also receive a
    // bare pointer and have to find the length themselves.
    const unsigned int length = static_cast<unsigned int>(std::strlen(text));
    // Room for exactly the whole text, so the append below never reallocates: for kShort the
    // capacity is 11 and the test reads 11 <= 10.
    ExactFitString* s = ExactFitNew(length);
    ExactFitAppend(s, text, length);
    benchmark::DoNotOptimize(s->buffer);
    ExactFitDelete(s);
  }
}
TEVRIN_PAIR("String.ConstructShort", ConstructOurs<&kShort>, ConstructPeer<&kShort>);
TEVRIN_PAIR("String.ConstructShort.floor", ConstructOurs<&kShort>, ConstructFloor<&kShort>);
TEVRIN_PAIR("String.Construct1K", ConstructOurs<&kLong>, ConstructPeer<&kLong>);
TEVRIN_PAIR("String.Construct1K.floor", ConstructOurs<&kLong>, ConstructFloor<&kLong>);

// ---- Copy and assignment -----------------------------------------------------

template <const std::string* Source>
void CopyOurs(benchmark::State& state) {
  // Lives through the whole loop, so destroying a copy never gives up the last hold on a shared
  // text.
  const KXString source(Source->c_str());
  for (auto _ : state) {
    KXString copy(source);
    benchmark::DoNotOptimize(copy.Access());
  }
}
template <const std::string* Source>
void CopyPeer(benchmark::State& state) {
  const std::string source(*Source);
  for (auto _ : state) {
    std::string copy(source);
    benchmark::DoNotOptimize(copy.data());
  }
}
// A second peer for the 1 KiB copy: copying the shared_ptr raises a reference count from 1 to 2
// and dropping it lowers it again, with no text copied and no allocation.
template <const std::string* Source>
void CopyShared(benchmark::State& state) {
  const auto source = std::make_shared<const std::string>(*Source);
  for (auto _ : state) {
    std::shared_ptr<const std::string> copy(source);
    benchmark::DoNotOptimize(copy.get());
  }
}
TEVRIN_PAIR("String.CopyShort", CopyOurs<&kShort>, CopyPeer<&kShort>);
TEVRIN_PAIR("String.Copy1K", CopyOurs<&kLong>, CopyPeer<&kLong>);
TEVRIN_PAIR("String.Copy1K.shared", CopyOurs<&kLong>, CopyShared<&kLong>);

// The target is assigned alternately from two sources of equal length, so each
// assignment replaces what it held (std::string reuses its buffer).
template <const std::string* Source>
void AssignOurs(benchmark::State& state) {
  // Both sources are built from characters rather than one copied from the other, so that they do
  // not share a representation and an assignment really changes what the target holds.
  const KXString first(Source->c_str());
  const KXString second(Source->c_str());
  KXString target;
  bool flip = false;
  for (auto _ : state) {
    // With flip starting false the order is second, first, second and so on. The very first
    // assignment finds an empty target, unlike the rest.
    target = flip ? first : second;
    flip = !flip;
    benchmark::DoNotOptimize(target.Access());
  }
}
template <const std::string* Source>
void AssignPeer(benchmark::State& state) {
  const std::string first(*Source);
  const std::string second(*Source);
  std::string target;
  bool flip = false;
  for (auto _ : state) {
    target = flip ? first : second;
    flip = !flip;
    benchmark::DoNotOptimize(target.data());
  }
}
template <const std::string* Source>
void AssignShared(benchmark::State& state) {
  // Two make_shared calls give two separate objects. Both owners outlive the loop, so reassigning
  // the target moves reference counts (one up, the other down) and never frees a text.
  const auto first = std::make_shared<const std::string>(*Source);
  const auto second = std::make_shared<const std::string>(*Source);
  std::shared_ptr<const std::string> target;
  bool flip = false;
  for (auto _ : state) {
    target = flip ? first : second;
    flip = !flip;
    benchmark::DoNotOptimize(target.get());
  }
}
TEVRIN_PAIR("String.AssignShort", AssignOurs<&kShort>, AssignPeer<&kShort>);
TEVRIN_PAIR("String.Assign1K", AssignOurs<&kLong>, AssignPeer<&kLong>);
TEVRIN_PAIR("String.Assign1K.shared", AssignOurs<&kLong>, AssignShared<&kLong>);

// ---- Comparison (1 KiB texts) ----------------------------------------------------

// Equal texts in separate representations: both sides read the whole text.
void EqualOurs(benchmark::State& state) {
  // Building b from characters instead of from a keeps the representations apart; a copy would
  // measure the shared case further down.
  const KXString a(kLong.c_str()), b(kLong.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
void EqualPeer(benchmark::State& state) {
  const std::string a(kLong), b(kLong);
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
// Same length, different last character: both sides read the whole text.
void UnequalOurs(benchmark::State& state) {
  std::string other = kLong;
  // Text(1024) ends in 'y' and never contains '#', so the two strings are certain to differ, and
  // only at index 1023.
  other.back() = '#';
  const KXString a(kLong.c_str()), b(other.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
void UnequalPeer(benchmark::State& state) {
  std::string other = kLong;
  other.back() = '#';
  const std::string a(kLong), b(other);
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
// Different lengths: both answer from the lengths.
void UnequalLengthOurs(benchmark::State& state) {
  // The second argument limits b to the first 1000 of the 1024 characters.
  const KXString a(kLong.c_str()), b(kLong.c_str(), 1000);
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
void UnequalLengthPeer(benchmark::State& state) {
  // Here the arguments are start position and count, giving the same first 1000 characters as the
  // other side.
  const std::string a(kLong), b(kLong, 0, 1000);
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
// Copies of one string: ours answers from the shared representation; the
// peer's copies hold separate buffers and are compared by content.
void EqualSharedOurs(benchmark::State& state) {
  const KXString a(kLong.c_str());
  // Must be copied from a, not built from kLong, or the two would no longer share one
  // representation.
  const KXString b(a);
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
TEVRIN_PAIR("String.Equal1K", EqualOurs, EqualPeer);
TEVRIN_PAIR("String.Unequal1K", UnequalOurs, UnequalPeer);
TEVRIN_PAIR("String.UnequalLength1K", UnequalLengthOurs, UnequalLengthPeer);
// Reuses EqualPeer, as copies of a std::string would be compared by content just as its two
// strings are.
TEVRIN_PAIR("String.EqualShared1K", EqualSharedOurs, EqualPeer);

// ---- Appending ---------------------------------------------------------------

constexpr unsigned int kAppendChars = 1000;

// The string starts empty in every iteration, so all growth from nothing to 1000 characters is
// measured, along with the final release.
void AppendCharOurs(benchmark::State& state) {
  for (auto _ : state) {
    KXString s;
    for (unsigned int i = 0; i < kAppendChars; ++i) s.Append(static_cast<char>('a' + i % 26));
    benchmark::DoNotOptimize(s.Access());
  }
}
void AppendCharPeer(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    // push_back has amortized constant cost, so the peer copies its text far less often than an
    // exact-fit buffer does.
    for (unsigned int i = 0; i < kAppendChars; ++i) s.push_back(static_cast<char>('a' + i % 26));
    benchmark::DoNotOptimize(s.data());
  }
}

// Starting from a one-byte buffer, each append finds the string full and reallocates: 1000
// reallocations that copy 1 + 2 + ... + 1000 = 500500 bytes of existing text and terminators.
void AppendCharFloor(benchmark::State& state) {
  for (auto _ : state) {
    ExactFitString* s = ExactFitNew(0);
    for (unsigned int i = 0; i < kAppendChars; ++i) {
      const char ch = static_cast<char>('a' + i % 26);
      // ch is a single character without a terminator, which is fine because the append reads
      // exactly n characters.
      ExactFitAppend(s, &ch, 1);
    }
    benchmark::DoNotOptimize(s->buffer);
    ExactFitDelete(s);
  }
}
TEVRIN_PAIR("String.AppendChar1000", AppendCharOurs, AppendCharPeer);
TEVRIN_PAIR("String.AppendChar1000.floor", AppendCharOurs, AppendCharFloor);

// 64 chunks of 16 characters: 1 KiB in all.
constexpr unsigned int kChunks = 64;
// Its length must stay equal to the literal 16 passed to the appends below, or they would read
// past the chunk or use part of it.
const std::string kChunk = Text(16);

void AppendChunksOurs(benchmark::State& state) {
  const char* chunk = kChunk.c_str();
  for (auto _ : state) {
    KXString s;
    for (unsigned int i = 0; i < kChunks; ++i) s.Append(chunk, 16);
    benchmark::DoNotOptimize(s.Access());
  }
}
void AppendChunksPeer(benchmark::State& state) {
  const char* chunk = kChunk.c_str();
  for (auto _ : state) {
    std::string s;
    for (unsigned int i = 0; i < kChunks; ++i) s.append(chunk, 16);
    benchmark::DoNotOptimize(s.data());
  }
}
void AppendChunksFloor(benchmark::State& state) {
  const char* chunk = kChunk.c_str();
  for (auto _ : state) {
    ExactFitString* s = ExactFitNew(0);
    // No append fits, so the buffer is reallocated 64 times, growing through 17, 33, 49 bytes and
    // on to 1025.
    for (unsigned int i = 0; i < kChunks; ++i) ExactFitAppend(s, chunk, 16);
    benchmark::DoNotOptimize(s->buffer);
    ExactFitDelete(s);
  }
}
// With the room reserved up front (KXString(n)), no append reallocates.
void AppendChunksReservedOurs(benchmark::State& state) {
  const char* chunk = kChunk.c_str();
  for (auto _ : state) {
    // Created inside the loop, so the single up-front allocation still counts towards the time, as
    // does the peer's reserve.
    KXString s(kChunks * 16);
    for (unsigned int i = 0; i < kChunks; ++i) s.Append(chunk, 16);
    benchmark::DoNotOptimize(s.Access());
  }
}
void AppendChunksReservedPeer(benchmark::State& state) {
  const char* chunk = kChunk.c_str();
  for (auto _ : state) {
    std::string s;
    // reserve counts characters without the terminator, so 64 * 16 = 1024 covers the whole result.
    s.reserve(kChunks * 16);
    for (unsigned int i = 0; i < kChunks; ++i) s.append(chunk, 16);
    benchmark::DoNotOptimize(s.data());
  }
}
TEVRIN_PAIR("String.AppendChunks64x16", AppendChunksOurs, AppendChunksPeer);
TEVRIN_PAIR("String.AppendChunks64x16.floor", AppendChunksOurs, AppendChunksFloor);
TEVRIN_PAIR("String.AppendChunks64x16.reserved", AppendChunksReservedOurs, AppendChunksReservedPeer);

// ---- Concatenation ---------------------------------------------------------------

template <const std::string* Source>
void PlusOurs(benchmark::State& state) {
  // Splits the source into two halves, 5 + 5 characters for kShort and 512 + 512 for kLong, so the
  // sum has the source's length.
  const std::size_t half = Source->size() / 2;
  // The substr temporaries die at the end of each initialiser, so a and b must hold their own text
  // from then on.
  const KXString a(Source->substr(0, half).c_str()), b(Source->substr(half).c_str());
  for (auto _ : state) {
    KXString c = a + b;
    benchmark::DoNotOptimize(c.Access());
  }
}
template <const std::string* Source>
void PlusPeer(benchmark::State& state) {
  const std::size_t half = Source->size() / 2;
  const std::string a(Source->substr(0, half)), b(Source->substr(half));
  for (auto _ : state) {
    std::string c = a + b;
    benchmark::DoNotOptimize(c.data());
  }
}
// A new record and buffer of exactly the combined length, both texts copied.
template <const std::string* Source>
void PlusFloor(benchmark::State& state) {
  const std::size_t half = Source->size() / 2;
  const std::string a(Source->substr(0, half)), b(Source->substr(half));
  for (auto _ : state) {
    const unsigned int left = static_cast<unsigned int>(a.size());
    const unsigned int right = static_cast<unsigned int>(b.size());
    // Asking for the combined length at once keeps both appends from reallocating. For kShort the
    // capacity is 11; the second append tests 11 <= 5 + 5 and fits.
    ExactFitString* c = ExactFitNew(left + right);
    ExactFitAppend(c, a.c_str(), left);
    ExactFitAppend(c, b.c_str(), right);
    benchmark::DoNotOptimize(c->buffer);
    ExactFitDelete(c);
  }
}
TEVRIN_PAIR("String.PlusShort", PlusOurs<&kShort>, PlusPeer<&kShort>);
TEVRIN_PAIR("String.PlusShort.floor", PlusOurs<&kShort>, PlusFloor<&kShort>);
TEVRIN_PAIR("String.Plus1K", PlusOurs<&kLong>, PlusPeer<&kLong>);

// ---- Decimal append -------------------------------------------------------------

// 1000 numbers appended to a string with room for all of them, so that the
// formatting and the append are measured, not growth.
constexpr unsigned int kNumbers = 1000;

void AppendNumbersOurs(benchmark::State& state) {
  for (auto _ : state) {
    // Eleven characters a number is ample: a 32-bit unsigned value has at most 10 digits, and the
    // largest here, 999 * 4099 = 4094901, has 7.
    KXString s(kNumbers * 11);
    for (std::uint32_t i = 0; i < kNumbers; ++i) s <<= i * 4099u;
    benchmark::DoNotOptimize(s.Access());
  }
}
void AppendNumbersPeer(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    s.reserve(kNumbers * 11);
    // Formats into a temporary string and then appends it, so the peer's time includes building
    // and destroying that temporary.
    for (std::uint32_t i = 0; i < kNumbers; ++i) s += std::to_string(i * 4099u);
    benchmark::DoNotOptimize(s.data());
  }
}
TEVRIN_PAIR("String.AppendNumbers1000", AppendNumbersOurs, AppendNumbersPeer);

// ---- Searching (1 KiB text) -------------------------------------------------------

// A needle that occurs once, at the very end.
void ContainsOurs(benchmark::State& state) {
  // The needle cannot occur earlier: it contains "ee", while neighbouring characters of kLong
  // always differ, and kLong ends in 'y', which the needle lacks. The match is at index 1024,
  // after the whole text.
  const std::string text = kLong + "needle";
  const KXString s(text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(s.Contains("needle"));
}
void ContainsPeer(benchmark::State& state) {
  const std::string s = kLong + "needle";
  // Comparing with npos reduces the position to a yes or no, the same question the other side
  // answers.
  for (auto _ : state) benchmark::DoNotOptimize(s.find("needle") != std::string::npos);
}
TEVRIN_PAIR("String.Contains1K", ContainsOurs, ContainsPeer);

// Non-overlapping hits of a two-character needle that occurs every 8 characters.
std::string CountText() {
  // Each pass adds 8 characters with one "ab", so 128 passes give exactly 1024 characters and 128
  // hits.
  std::string text;
  while (text.size() < 1024) text += "ab-xyz-.";
  return text;
}
void CountOurs(benchmark::State& state) {
  KXString s(CountText().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(s.count("ab", 0));
}
void CountPeer(benchmark::State& state) {
  const std::string s = CountText();
  for (auto _ : state) {
    unsigned int hits = 0;
    // Resuming 2 characters past a hit skips the needle itself, so hits cannot overlap. The last
    // hit is at 1016, and the search from 1018 returns npos and ends the loop.
    for (std::size_t at = s.find("ab"); at != std::string::npos; at = s.find("ab", at + 2)) ++hits;
    benchmark::DoNotOptimize(hits);
  }
}
TEVRIN_PAIR("String.Count1K", CountOurs, CountPeer);

// ---- KXStringSequence vs std::vector<std::string> ----------------------------------

constexpr unsigned int kEntries = 1000;

// 1000 distinct texts of 32 characters (past std::string's inline buffer).
std::vector<std::string> EntryTexts() {
  std::vector<std::string> texts;
  // The 28 leading characters are the same in every entry; the suffix runs from 1000 to 1999,
  // always four digits, which keeps all the texts distinct and 32 characters long.
  for (unsigned int i = 0; i < kEntries; ++i) texts.push_back(Text(28) + std::to_string(1000 + i));
  return texts;
}
std::vector<KXString> EntryStrings() {
  std::vector<KXString> strings;
  // The range-for keeps the returned vector alive until the loop ends, so each text is valid while
  // its KXString is built.
  for (const std::string& text : EntryTexts()) strings.emplace_back(text.c_str());
  return strings;
}

// The strings are prepared beforehand; an iteration covers filling a new sequence, its growth
// included, and destroying it.
void SequenceAppendOurs(benchmark::State& state) {
  const std::vector<KXString> strings = EntryStrings();
  for (auto _ : state) {
    KXStringSequence sequence;
    for (const KXString& s : strings) sequence.Append(s);
    benchmark::DoNotOptimize(sequence.Count());
  }
}
void SequenceAppendPeer(benchmark::State& state) {
  const std::vector<std::string> strings = EntryTexts();
  for (auto _ : state) {
    std::vector<std::string> sequence;
    // Each push_back copies the characters, and growing the vector without a reserve is part of
    // the measured work.
    for (const std::string& s : strings) sequence.push_back(s);
    benchmark::DoNotOptimize(sequence.size());
  }
}
TEVRIN_PAIR("Sequence.Append1000", SequenceAppendOurs, SequenceAppendPeer);

// Reading every entry back: Get returns a string value that shares the entry;
// the peer reads each entry in place by reference.
void SequenceGetOurs(benchmark::State& state) {
  KXStringSequence sequence;
  // The temporary vector is destroyed after this loop, so from then on the entries are held by the
  // sequence alone.
  for (const KXString& s : EntryStrings()) sequence.Append(s);
  for (auto _ : state) {
    unsigned int total = 0;
    // The value Get returns lives until the end of this statement, so each read includes creating
    // and destroying a string. The total comes to 1000 * 32 = 32000.
    for (unsigned int i = 0; i < kEntries; ++i) total += sequence.Get(i).Length();
    benchmark::DoNotOptimize(total);
  }
}
void SequenceGetPeer(benchmark::State& state) {
  const std::vector<std::string> sequence = EntryTexts();
  for (auto _ : state) {
    std::size_t total = 0;
    for (unsigned int i = 0; i < kEntries; ++i) {
      const std::string& entry = sequence[i];
      // Forces the entry's data pointer to be loaded each time; without it, the sizes alone would
      // be needed.
      benchmark::DoNotOptimize(entry.data());
      total += entry.size();
    }
    benchmark::DoNotOptimize(total);
  }
}
TEVRIN_PAIR("Sequence.Get1000", SequenceGetOurs, SequenceGetPeer);

void SequenceCopyOurs(benchmark::State& state) {
  KXStringSequence sequence;
  for (const KXString& s : EntryStrings()) sequence.Append(s);
  for (auto _ : state) {
    // Both the copy and its destruction fall inside the iteration, while the source sequence stays
    // alive throughout.
    KXStringSequence copy(sequence);
    benchmark::DoNotOptimize(copy.Count());
  }
}
void SequenceCopyPeer(benchmark::State& state) {
  const std::vector<std::string> sequence = EntryTexts();
  for (auto _ : state) {
    // Copies the array and all 1000 strings, each with its own 32 characters, and frees them again
    // at the end of the iteration.
    std::vector<std::string> copy(sequence);
    benchmark::DoNotOptimize(copy.size());
  }
}
TEVRIN_PAIR("Sequence.Copy1000", SequenceCopyOurs, SequenceCopyPeer);

}  // namespace
