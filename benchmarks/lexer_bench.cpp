// Lexer: SimpLex throughput over the bundled text with 1, 10 and 100 keyword
// patterns, against a straightforward longest-pattern-first reference, and
// the cost of the one new[]/delete[] of 16 pointers that every Input makes.
#include <algorithm>  // std::stable_sort
#include <cstdint>    // std::uint64_t
#include <fstream>
#include <iterator>  // std::istreambuf_iterator
#include <map>
#include <string>
#include <string_view>
#include <utility>  // std::pair
#include <vector>

#include "bench_pairs.h"
#include "tevrin/lexer.h"

namespace {

// The most frequent words of the bundled text, most frequent first; the first
// 1, 10 and 100 are the pattern sets.
const char* const kKeywords[100] = {
    "the",    "and",    "to",      "of",      "The",    "was",    "had",     "that",    "in",      "with",
    "it",     "on",     "from",    "for",     "been",   "would",  "at",      "came",    "every",   "about",
    "long",   "by",     "but",     "water",   "new",    "until",  "through", "only",    "town",    "nobody",
    "they",   "When",   "first",   "room",    "work",   "house",  "said",    "time",    "during",  "which",
    "old",    "when",   "street",  "arrived", "years",  "school", "river",   "built",   "In",      "seen",
    "across", "people", "road",    "rain",    "worked", "before", "their",   "late",    "its",     "market",
    "square", "days",   "left",    "It",      "there",  "part",   "older",   "prices",  "still",   "listened",
    "over",   "down",   "because", "winter",  "They",   "She",    "his",     "Her",     "many",    "where",
    "corner", "price",  "He",      "were",    "path",   "His",    "week",    "door",    "behind",  "four",
    "began",  "along",  "against", "boats",   "he",     "night",  "full",    "morning", "meeting", "On"};

const std::string& Corpus() {
  static const std::string text = [] {
    std::ifstream in(TEVRIN_BENCH_CORPUS, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return text;
}

// Both sides fold their outputs into the same checksum, so that a run also
// proves that they produced the same stream.
struct Digest {
  std::uint64_t sum = 0;
  std::uint64_t tokens = 0;
  void Token(int token) {
    sum = sum * 1099511628211u + static_cast<std::uint64_t>(token) + 1;
    ++tokens;
  }
  void Char(char ch) { sum = sum * 1099511628211u + 1000 + static_cast<unsigned char>(ch); }
};

class DigestLexer : public SimpLex {
 public:
  explicit DigestLexer(int patterns) {
    for (int i = 0; i < patterns; ++i) AddPattern(kKeywords[i], i);
  }
  Digest digest;

 protected:
  void Output(int token) override { digest.Token(token); }
  void Output(char ch) override { digest.Char(ch); }
};

// The reference: at each position the patterns are tried longest first (among
// equal lengths the one added last first) by string_view comparison.
struct Reference {
  std::vector<std::pair<std::string_view, int>> patterns;
  explicit Reference(int count) {
    for (int i = count - 1; i >= 0; --i) patterns.emplace_back(kKeywords[i], i);
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  }
  void Run(std::string_view text, Digest& digest) const {
    std::size_t at = 0;
    while (at < text.size()) {
      bool found = false;
      for (const auto& [pattern, token] : patterns) {
        if (text.compare(at, pattern.size(), pattern) == 0) {
          digest.Token(token);
          at += pattern.size();
          found = true;
          break;
        }
      }
      if (!found) digest.Char(text[at++]);
    }
  }
};

Digest LexerDigest(int patterns, const std::string& text) {
  DigestLexer lexer(patterns);
  for (char ch : text) lexer.Input(ch);
  lexer.Flush();
  return lexer.digest;
}

// Whether the lexer and the reference give the same stream over the text,
// and how many tokens; worked out once per pattern count, not per run.
struct Agreement {
  bool same;
  std::uint64_t tokens;
};
const Agreement& Agree(int patterns) {
  static std::map<int, Agreement> known;
  auto found = known.find(patterns);
  if (found == known.end()) {
    Digest expected;
    Reference(patterns).Run(Corpus(), expected);
    const Digest got = LexerDigest(patterns, Corpus());
    found = known
                .emplace(patterns,
                         Agreement{got.sum == expected.sum && got.tokens == expected.tokens, expected.tokens})
                .first;
  }
  return found->second;
}

void ThroughputOurs(benchmark::State& state) {
  const int patterns = static_cast<int>(state.range(0));
  const std::string& text = Corpus();
  if (text.size() < (1u << 20)) return state.SkipWithError("bundled text missing or short");
  const Agreement& agreement = Agree(patterns);
  if (!agreement.same) return state.SkipWithError("lexer and reference outputs differ");
  DigestLexer lexer(patterns);
  for (auto _ : state) {
    for (char ch : text) lexer.Input(ch);
    lexer.Flush();
  }
  benchmark::DoNotOptimize(lexer.digest.sum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["chars"] = static_cast<double>(text.size());
  state.counters["tokens"] = static_cast<double>(agreement.tokens);
}
void ThroughputPeer(benchmark::State& state) {
  const int patterns = static_cast<int>(state.range(0));
  const std::string& text = Corpus();
  if (text.size() < (1u << 20)) return state.SkipWithError("bundled text missing or short");
  const Reference reference(patterns);
  Digest digest;
  for (auto _ : state) reference.Run(text, digest);
  benchmark::DoNotOptimize(digest.sum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["chars"] = static_cast<double>(text.size());
}
void PatternCounts(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
}
TEVRIN_PAIR("Lexer.Throughput", ThroughputOurs, ThroughputPeer, PatternCounts);

// The allocation every Input call on a lexer with patterns must make: its
// character stack's block of 16 slots, obtained and released. Measured once
// per character of the text beside the 1-pattern lexer over that text, so
// that the ratio of the pair is the lexer's cost per Input call in units of
// its one unavoidable allocation.
void AllocationPerChar(benchmark::State& state) {
  const std::string& text = Corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      void** block = new void*[16];
      benchmark::DoNotOptimize(block);
      delete[] block;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["chars"] = static_cast<double>(text.size());
}
TEVRIN_PAIR("Lexer.Input.vsAllocation", ThroughputOurs, AllocationPerChar,
            [](benchmark::internal::Benchmark* b) { b->Arg(1)->Unit(benchmark::kMillisecond); });

void NewDelete16Pointers(benchmark::State& state) {
  for (auto _ : state) {
    void** block = new void*[16];
    benchmark::DoNotOptimize(block);
    delete[] block;
  }
}
TEVRIN_SINGLE("Lexer.NewDelete16Pointers", NewDelete16Pointers);

}  // namespace
