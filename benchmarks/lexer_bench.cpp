// SPDX-License-Identifier: MIT
// Lexer: SimpLex over 16 MiB of generated prose with 1, 100 and 1,000 keyword
// patterns, fed as a whole buffer, one character per call and through the
// match interface (Scan and Finish into a sink, per character and per item),
// beside the tools a user would pick instead (flex -Cf scanners and re2c
// scanners, both with 4 KiB reads, the aho-corasick crate's DFA and NFA and
// a dense 256-way trie over the whole buffer); the two floors of the
// callback forms (a lexer without patterns, given the whole text and fed one
// character per call); and SimpLex on one long pattern that nearly matches
// all the time. The large pattern sets and the adversarial families are in
// lexer_scale_bench.cpp and lexer_worst_bench.cpp.
//
// Every case of Lexer.Prose folds its tokens and pass-through characters
// into the same Stream, inline, one fold per character; SimpLex pays its
// virtual Output per item in the callback forms, which is part of their
// cost, and the match interface's sink folds inline like the peers. The
// cases of Lexer.Items do the same job at the level of items, one fold per
// token and per maximal run of pass-through characters: Scan into a sink
// that folds each run it is handed once, and each peer producing the same
// items its fastest way (the aho-corasick crate's matches and the trie's,
// whose gaps are the runs; flex and re2c scanners with a rule for a run of
// bytes that begin no keyword). Before it is timed, every case checks that
// its stream or items are those SimpLex gives when fed one character per
// Input call. Each case also reports the heap its lexer or peer holds
// ("heap", bytes).
#include <algorithm>  // std::min, std::max
#include <cstdint>    // std::int64_t, std::uint16_t, std::uint32_t
#include <cstring>    // memmem
#include <map>
#include <memory>  // std::unique_ptr
#include <string>
#include <utility>  // std::pair
#include <vector>

#include "bench_pairs.h"
#include "lexer_bench.h"

namespace {

using tevrin_bench::Stream;

const char* const kWords1[] = {
#include "keywords_1.inc"
};
const char* const kWords100[] = {
#include "keywords_100.inc"
};
const char* const kWords1000[] = {
#include "keywords_1000.inc"
};

using tevrin_bench::ItemStream;
using Scanner = Stream (*)(const char* text, std::size_t length);
using ItemScanner = ItemStream (*)(const char* text, std::size_t length);

// One keyword set: its words in the order they are added, and its generated
// scanners of characters and of items (null when the generator was not
// found).
struct KeywordSet {
  std::vector<std::string> words;
  Scanner flex;
  Scanner re2c;
  ItemScanner flexItems;
  ItemScanner re2cItems;
  ItemScanner re2cWholeItems;      // whole text, NUL-terminated
  ItemScanner re2cWholeBitsItems;  // the same with re2c -b
};

template <std::size_t N>
std::vector<std::string> Words(const char* const (&words)[N]) {
  return std::vector<std::string>(words, words + N);
}

#if TEVRIN_BENCH_HAVE_FLEX
constexpr Scanner kFlex1 = tevrin_bench::FlexScan1, kFlex100 = tevrin_bench::FlexScan100,
                  kFlex1000 = tevrin_bench::FlexScan1000;
constexpr ItemScanner kFlexItems1 = tevrin_bench::FlexItems1, kFlexItems100 = tevrin_bench::FlexItems100,
                      kFlexItems1000 = tevrin_bench::FlexItems1000;
#else
constexpr Scanner kFlex1 = nullptr, kFlex100 = nullptr, kFlex1000 = nullptr;
constexpr ItemScanner kFlexItems1 = nullptr, kFlexItems100 = nullptr, kFlexItems1000 = nullptr;
#endif
#if TEVRIN_BENCH_HAVE_RE2C
constexpr Scanner kRe2c1 = tevrin_bench::Re2cScan1, kRe2c100 = tevrin_bench::Re2cScan100,
                  kRe2c1000 = tevrin_bench::Re2cScan1000;
constexpr ItemScanner kRe2cItems1 = tevrin_bench::Re2cItems1, kRe2cItems100 = tevrin_bench::Re2cItems100,
                      kRe2cItems1000 = tevrin_bench::Re2cItems1000;
constexpr ItemScanner kRe2cWhole1 = tevrin_bench::Re2cWholeItems1,
                      kRe2cWhole100 = tevrin_bench::Re2cWholeItems100,
                      kRe2cWhole1000 = tevrin_bench::Re2cWholeItems1000;
constexpr ItemScanner kRe2cWholeBits1 = tevrin_bench::Re2cWholeBitsItems1,
                      kRe2cWholeBits100 = tevrin_bench::Re2cWholeBitsItems100,
                      kRe2cWholeBits1000 = tevrin_bench::Re2cWholeBitsItems1000;
#else
constexpr Scanner kRe2c1 = nullptr, kRe2c100 = nullptr, kRe2c1000 = nullptr;
constexpr ItemScanner kRe2cItems1 = nullptr, kRe2cItems100 = nullptr, kRe2cItems1000 = nullptr;
constexpr ItemScanner kRe2cWhole1 = nullptr, kRe2cWhole100 = nullptr, kRe2cWhole1000 = nullptr;
constexpr ItemScanner kRe2cWholeBits1 = nullptr, kRe2cWholeBits100 = nullptr, kRe2cWholeBits1000 = nullptr;
#endif

// The set of `count` keywords (1, 100 or 1000).
const KeywordSet& Keywords(std::int64_t count) {
  static const std::map<std::int64_t, KeywordSet> sets = {
      {1, {Words(kWords1), kFlex1, kRe2c1, kFlexItems1, kRe2cItems1, kRe2cWhole1, kRe2cWholeBits1}},
      {100,
       {Words(kWords100), kFlex100, kRe2c100, kFlexItems100, kRe2cItems100, kRe2cWhole100,
        kRe2cWholeBits100}},
      {1000,
       {Words(kWords1000), kFlex1000, kRe2c1000, kFlexItems1000, kRe2cItems1000, kRe2cWhole1000,
        kRe2cWholeBits1000}}};
  return sets.at(count);
}

using tevrin_bench::AhoCorasick;
using tevrin_bench::Corpus;
using tevrin_bench::DenseTrie;
using tevrin_bench::HeapInUse;
using tevrin_bench::StreamLexer;

// The stream every case must give: SimpLex over the text, one character per
// Input call. Worked out once per keyword set.
const Stream& Expected(std::int64_t count) {
  static std::map<std::int64_t, Stream> known;
  auto found = known.find(count);
  if (found == known.end()) {
    StreamLexer lexer(Keywords(count).words);
    found = known.emplace(count, tevrin_bench::PerChar(lexer, Corpus())).first;
  }
  return found->second;
}

// Checks `run` against SimpLex's stream for the case's keyword set, then
// times it; `heap` is what the lexer or peer holds, in bytes.
template <typename Run>
void Measure(benchmark::State& state, std::size_t heap, Run run) {
  if (!tevrin_bench::CorpusReady(state)) return;
  tevrin_bench::Measure(state, Corpus(), Expected(state.range(0)), run);
  if (tevrin_bench::HeapKnown()) state.counters["heap"] = static_cast<double>(heap);
}

// A lexer of the case's keywords, and the heap it holds after a whole run
// over the text (its matching engine built).
struct BuiltLexer {
  std::unique_ptr<StreamLexer> lexer;
  std::size_t heap;
};
BuiltLexer BuildLexer(std::int64_t keywords) {
  const std::size_t before = HeapInUse();
  BuiltLexer built{std::make_unique<StreamLexer>(Keywords(keywords).words), 0};
  tevrin_bench::WholeBuffer(*built.lexer, Corpus());
  built.heap = HeapInUse() - before;
  return built;
}

void SimpLexBuffer(benchmark::State& state) {
  const BuiltLexer built = BuildLexer(state.range(0));
  Measure(state, built.heap,
          [&](const std::string& text) { return tevrin_bench::WholeBuffer(*built.lexer, text); });
}
// The form that defines the expected stream: its first run is the check.
void SimpLexPerChar(benchmark::State& state) {
  const BuiltLexer built = BuildLexer(state.range(0));
  Measure(state, built.heap,
          [&](const std::string& text) { return tevrin_bench::PerChar(*built.lexer, text); });
}
void SimpLexScan(benchmark::State& state) {
  const BuiltLexer built = BuildLexer(state.range(0));
  Measure(state, built.heap,
          [&](const std::string& text) { return tevrin_bench::ScanWhole(*built.lexer, text); });
}
void Flex(benchmark::State& state) {
  const Scanner scan = Keywords(state.range(0)).flex;
  if (scan == nullptr) return state.SkipWithError("flex was not found when the suite was configured");
  Measure(state, 0, [&](const std::string& text) { return scan(text.data(), text.size()); });
}
void Re2c(benchmark::State& state) {
  const Scanner scan = Keywords(state.range(0)).re2c;
  if (scan == nullptr) return state.SkipWithError("re2c was not found when the suite was configured");
  Measure(state, 0, [&](const std::string& text) { return scan(text.data(), text.size()); });
}
template <bool kDfa>
void AhoCorasickPeer(benchmark::State& state) {
  if (!AhoCorasick::Built()) return state.SkipWithError(tevrin_bench::kNoAhoCorasick);
  const std::size_t before = HeapInUse();
  const AhoCorasick peer(kDfa, Keywords(state.range(0)).words);
  const std::size_t heap = HeapInUse() - before;
  if (!peer.Available()) return state.SkipWithError("the crate refused to build the automaton");
  Measure(state, heap, [&](const std::string& text) { return peer.Run(text.data(), text.size()); });
}
template <typename Index>
void MeasureTrie(benchmark::State& state, const std::vector<std::string>& words) {
  const std::size_t before = HeapInUse();
  const DenseTrie<Index, false> trie(words);
  const std::size_t heap = HeapInUse() - before;
  Measure(state, heap, [&](const std::string& text) { return trie.Run(text.data(), text.size()); });
}
void Trie(benchmark::State& state) {
  const std::vector<std::string>& words = Keywords(state.range(0)).words;
  if (tevrin_bench::TrieNodes(words) <= 0xFFFF) return MeasureTrie<std::uint16_t>(state, words);
  MeasureTrie<std::uint32_t>(state, words);
}

void KeywordCounts(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
}
TEVRIN_SINGLE("Lexer.Prose/simplex.buffer", SimpLexBuffer, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/simplex.char", SimpLexPerChar, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/simplex.scan", SimpLexScan, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/flex", Flex, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/re2c", Re2c, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/aho.dfa", AhoCorasickPeer<true>, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/aho.nfa", AhoCorasickPeer<false>, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/trie", Trie, KeywordCounts);

// The same work at the level of items (Lexer.Items): every case hands over
// each token and each maximal run of pass-through characters once, folded
// into an ItemStream inline, and must give the items of SimpLex's Output
// calls, one Input(char) per character, joined into runs.
const ItemStream& ExpectedItems(std::int64_t count) {
  static std::map<std::int64_t, ItemStream> known;
  auto found = known.find(count);
  if (found == known.end()) {
    tevrin_bench::ItemLexer lexer(Keywords(count).words);
    found = known.emplace(count, lexer.PerChar(Corpus())).first;
  }
  return found->second;
}
template <typename Run>
void MeasureItems(benchmark::State& state, std::size_t heap, Run run) {
  if (!tevrin_bench::CorpusReady(state)) return;
  tevrin_bench::Measure(state, Corpus(), ExpectedItems(state.range(0)), run);
  state.counters["runs"] = static_cast<double>(ExpectedItems(state.range(0)).runs);
  if (tevrin_bench::HeapKnown()) state.counters["heap"] = static_cast<double>(heap);
}

void SimpLexScanItems(benchmark::State& state) {
  const BuiltLexer built = BuildLexer(state.range(0));
  MeasureItems(state, built.heap,
               [&](const std::string& text) { return tevrin_bench::ScanItems(*built.lexer, text); });
}
void FlexItems(benchmark::State& state) {
  const ItemScanner scan = Keywords(state.range(0)).flexItems;
  if (scan == nullptr) return state.SkipWithError("flex was not found when the suite was configured");
  MeasureItems(state, 0, [&](const std::string& text) { return scan(text.data(), text.size()); });
}
void Re2cItems(benchmark::State& state) {
  const ItemScanner scan = Keywords(state.range(0)).re2cItems;
  if (scan == nullptr) return state.SkipWithError("re2c was not found when the suite was configured");
  MeasureItems(state, 0, [&](const std::string& text) { return scan(text.data(), text.size()); });
}
template <ItemScanner KeywordSet::*kScanner>
void Re2cWholeItems(benchmark::State& state) {
  const ItemScanner scan = Keywords(state.range(0)).*kScanner;
  if (scan == nullptr) return state.SkipWithError("re2c was not found when the suite was configured");
  MeasureItems(state, 0, [&](const std::string& text) { return scan(text.c_str(), text.size()); });
}
// One keyword is the job of a substring search: glibc's memmem from each
// match's end to the next, the gaps between matches as runs.
void MemmemItems(benchmark::State& state) {
#if defined(__GLIBC__)
  const std::string& word = Keywords(state.range(0)).words.at(0);
  MeasureItems(state, 0, [&](const std::string& text) {
    ItemStream items;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (const void* found = memmem(at, static_cast<std::size_t>(end - at), word.data(), word.size())) {
      const char* hit = static_cast<const char*>(found);
      if (hit != at) items.Run(*at, static_cast<std::size_t>(hit - at));
      items.Token(0);
      at = hit + word.size();
    }
    if (at != end) items.Run(*at, static_cast<std::size_t>(end - at));
    return items;
  });
#else
  state.SkipWithError("memmem is glibc's");
#endif
}
template <bool kDfa>
void AhoCorasickItems(benchmark::State& state) {
  if (!AhoCorasick::Built()) return state.SkipWithError(tevrin_bench::kNoAhoCorasick);
  const std::size_t before = HeapInUse();
  const AhoCorasick peer(kDfa, Keywords(state.range(0)).words);
  const std::size_t heap = HeapInUse() - before;
  if (!peer.Available()) return state.SkipWithError("the crate refused to build the automaton");
  MeasureItems(state, heap, [&](const std::string& text) { return peer.Items(text.data(), text.size()); });
}
template <typename Index>
void MeasureTrieItems(benchmark::State& state, const std::vector<std::string>& words) {
  const std::size_t before = HeapInUse();
  const DenseTrie<Index, false> trie(words);
  const std::size_t heap = HeapInUse() - before;
  MeasureItems(state, heap, [&](const std::string& text) { return trie.Items(text.data(), text.size()); });
}
void TrieItems(benchmark::State& state) {
  const std::vector<std::string>& words = Keywords(state.range(0)).words;
  if (tevrin_bench::TrieNodes(words) <= 0xFFFF) return MeasureTrieItems<std::uint16_t>(state, words);
  MeasureTrieItems<std::uint32_t>(state, words);
}

TEVRIN_SINGLE("Lexer.Items/simplex.scan", SimpLexScanItems, KeywordCounts);
TEVRIN_SINGLE("Lexer.Items/flex", FlexItems, KeywordCounts);
TEVRIN_SINGLE("Lexer.Items/re2c", Re2cItems, KeywordCounts);
TEVRIN_SINGLE("Lexer.Items/re2c.whole", Re2cWholeItems<&KeywordSet::re2cWholeItems>, KeywordCounts);
TEVRIN_SINGLE("Lexer.Items/re2c.whole.b", Re2cWholeItems<&KeywordSet::re2cWholeBitsItems>, KeywordCounts);
TEVRIN_SINGLE("Lexer.Items/memmem", MemmemItems,
              [](benchmark::internal::Benchmark* b) { b->Arg(1)->Unit(benchmark::kMillisecond); });
TEVRIN_SINGLE("Lexer.Items/aho.dfa", AhoCorasickItems<true>, KeywordCounts);
TEVRIN_SINGLE("Lexer.Items/aho.nfa", AhoCorasickItems<false>, KeywordCounts);
TEVRIN_SINGLE("Lexer.Items/trie", TrieItems, KeywordCounts);

// The floors of the callback forms: a lexer without patterns passes every
// character through, one virtual Output each, and does nothing else. Given
// the whole text, its cost a byte is the cost of one Output item; fed one
// character per call, that of an Input(char) call with its Output.
void FloorCase(benchmark::State& state, bool perChar) {
  if (!tevrin_bench::CorpusReady(state)) return;
  static const Stream expected = [] {
    Stream stream;
    for (char ch : Corpus()) stream.Char(ch);
    return stream;
  }();
  StreamLexer lexer;
  if (perChar)
    tevrin_bench::Measure(state, Corpus(), expected,
                          [&](const std::string& text) { return tevrin_bench::PerChar(lexer, text); });
  else
    tevrin_bench::Measure(state, Corpus(), expected,
                          [&](const std::string& text) { return tevrin_bench::WholeBuffer(lexer, text); });
}
TEVRIN_SINGLE(
    "Lexer.Floor/simplex.buffer", [](benchmark::State& state) { FloorCase(state, false); },
    [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });
TEVRIN_SINGLE(
    "Lexer.Floor/simplex.char", [](benchmark::State& state) { FloorCase(state, true); },
    [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });

// One pattern of 1,000 'a' and a 'b', over range(0) bytes of 'a', one
// character per Input call: every character after the first thousand extends
// a candidate that fails one character short, so it measures the worst work a
// character can cost. An engine that redoes the candidate on every character
// would take minutes at the full size; such an engine is measured on a
// shorter text (never under five pattern lengths, so the cheap first thousand
// characters weigh little), chosen so that one pass takes about a second. The
// counters say which: "chars" fed per pass, "full" the size asked for.
constexpr std::size_t kLongPattern = 1000;

void LongPattern(benchmark::State& state) {
  const std::size_t full = static_cast<std::size_t>(state.range(0));
  const std::string pattern = std::string(kLongPattern, 'a') + 'b';
  std::string text(full, 'a');

  // The probe: time the characters after the first pattern length, for at
  // most a fifth of a second, and scale.
  {
    using tevrin_bench::Clock;
    StreamLexer lexer({pattern});
    const std::size_t warm = std::min(full, pattern.size());
    for (std::size_t i = 0; i < warm; ++i) lexer.Input('a');
    const Clock::time_point start = Clock::now();
    std::size_t fed = warm;
    double seconds = 0;
    while (fed < full && seconds < 0.2) {
      for (std::size_t stop = std::min(full, fed + 64); fed < stop; ++fed) lexer.Input('a');
      seconds = tevrin_bench::SecondsSince(start);
    }
    if (fed < full) {
      const double perByte = seconds / static_cast<double>(fed - warm);
      const double fits = 1.0 / perByte;
      const std::size_t least = 5 * pattern.size();
      text.resize(std::max(least, std::min(full, static_cast<std::size_t>(fits))));
    }
  }

  StreamLexer lexer({pattern});
  Stream expected;
  for (char ch : text) expected.Char(ch);
  Stream got;
  for (auto _ : state) {
    got = tevrin_bench::PerChar(lexer, text);
    benchmark::DoNotOptimize(got);
  }
  if (got != expected) return state.SkipWithError("its stream is not every character passed through");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["chars"] = static_cast<double>(text.size());
  state.counters["full"] = static_cast<double>(full);
}
TEVRIN_SINGLE("Lexer.LongPattern/simplex.char", LongPattern,
              [](benchmark::internal::Benchmark* b) { b->Arg(200000)->Unit(benchmark::kMillisecond); });

}  // namespace
