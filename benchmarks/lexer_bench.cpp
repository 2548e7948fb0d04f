// Lexer: SimpLex over 16 MiB of generated prose with 1, 100 and 1,000 keyword
// patterns, fed as a whole buffer and one character per call, beside the
// tools a user would pick instead (a flex -Cf scanner and a re2c scanner, both
// with 4 KiB reads, and a dense 256-way trie over the whole buffer), and
// SimpLex on one long pattern that nearly matches all the time.
//
// Every case folds its tokens and pass-through characters into the same
// Stream, inline; SimpLex pays its virtual Output per item, which is part of
// its cost. Before it is timed, every case checks that its stream is the one
// SimpLex gives when fed one character per Input call.
#include <algorithm>  // std::min, std::max
#include <chrono>
#include <cstdint>  // std::int64_t, std::uint16_t, std::uint32_t
#include <fstream>
#include <iterator>  // std::istreambuf_iterator
#include <map>
#include <set>
#include <string>
#include <utility>  // std::pair
#include <vector>

#include "bench_pairs.h"
#include "lexer_peers.h"
#include "tevrin/lexer.h"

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

using Scanner = Stream (*)(const char* text, std::size_t length);

// One keyword set: its words in the order they are added, and its generated
// scanners (null when the generator was not found).
struct KeywordSet {
  std::vector<std::string> words;
  Scanner flex;
  Scanner re2c;
};

template <std::size_t N>
std::vector<std::string> Words(const char* const (&words)[N]) {
  return std::vector<std::string>(words, words + N);
}

#if TEVRIN_BENCH_HAVE_FLEX
constexpr Scanner kFlex1 = tevrin_bench::FlexScan1, kFlex100 = tevrin_bench::FlexScan100,
                  kFlex1000 = tevrin_bench::FlexScan1000;
#else
constexpr Scanner kFlex1 = nullptr, kFlex100 = nullptr, kFlex1000 = nullptr;
#endif
#if TEVRIN_BENCH_HAVE_RE2C
constexpr Scanner kRe2c1 = tevrin_bench::Re2cScan1, kRe2c100 = tevrin_bench::Re2cScan100,
                  kRe2c1000 = tevrin_bench::Re2cScan1000;
#else
constexpr Scanner kRe2c1 = nullptr, kRe2c100 = nullptr, kRe2c1000 = nullptr;
#endif

// The set of `count` keywords (1, 100 or 1000).
const KeywordSet& Keywords(std::int64_t count) {
  static const std::map<std::int64_t, KeywordSet> sets = {{1, {Words(kWords1), kFlex1, kRe2c1}},
                                                          {100, {Words(kWords100), kFlex100, kRe2c100}},
                                                          {1000, {Words(kWords1000), kFlex1000, kRe2c1000}}};
  return sets.at(count);
}

constexpr std::size_t kLeastText = std::size_t{16} << 20;

const std::string& Corpus() {
  static const std::string text = [] {
    std::ifstream in(TEVRIN_BENCH_CORPUS, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return text;
}

// SimpLex with the patterns of a keyword set, word i with token i, added in
// order; its outputs go to `stream`.
class StreamLexer : public SimpLex {
 public:
  explicit StreamLexer(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) AddPattern(words[i].c_str(), static_cast<int>(i));
  }
  Stream stream;

 protected:
  void Output(int token) override { stream.Token(token); }
  void Output(char ch) override { stream.Char(ch); }
};

Stream PerChar(StreamLexer& lexer, const std::string& text) {
  lexer.stream = Stream();
  for (char ch : text) lexer.Input(ch);
  lexer.Flush();
  return lexer.stream;
}

Stream WholeBuffer(StreamLexer& lexer, const std::string& text) {
  lexer.stream = Stream();
  lexer.Input(text.data(), text.size());
  lexer.Flush();
  return lexer.stream;
}

// The stream every case must give: SimpLex over the text, one character per
// Input call. Worked out once per keyword set.
const Stream& Expected(std::int64_t count) {
  static std::map<std::int64_t, Stream> known;
  auto found = known.find(count);
  if (found == known.end()) {
    StreamLexer lexer(Keywords(count).words);
    found = known.emplace(count, PerChar(lexer, Corpus())).first;
  }
  return found->second;
}

// A dense trie of the keywords: 256 child slots per node, leftmost-longest
// matching over the whole buffer with the lexer's tie rule (a word added
// again takes over its node's token). Child slots are `Index`, the narrowest
// type that numbers every node (TrieNodes), so that more of the table stays
// in cache.
template <typename Index>
class DenseTrie {
 public:
  explicit DenseTrie(const std::vector<std::string>& words) : mChildren(256, 0), mTokens(1, -1) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::size_t node = 0;
      for (char ch : words[i]) {
        const std::size_t slot = node * 256 + static_cast<unsigned char>(ch);
        if (mChildren[slot] == 0) {
          mChildren[slot] = static_cast<Index>(mTokens.size());
          mTokens.push_back(-1);
          mChildren.resize(mChildren.size() + 256, 0);
        }
        node = mChildren[slot];
      }
      mTokens[node] = static_cast<int>(i);
    }
  }

  // Node 0 is the root, never a child, so 0 in a child slot means no edge.
  Stream Run(const char* text, std::size_t length) const {
    Stream stream;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = at + length;
    const Index* const children = mChildren.data();
    const int* const tokens = mTokens.data();
    while (at < end) {
      int token = -1;
      const unsigned char* tokenEnd = at;
      std::size_t node = 0;
      for (const unsigned char* next = at; next < end;) {
        node = children[node * 256 + *next++];
        if (node == 0) break;
        if (tokens[node] >= 0) {
          token = tokens[node];
          tokenEnd = next;
        }
      }
      if (token >= 0) {
        stream.Token(token);
        at = tokenEnd;
      } else {
        stream.Char(static_cast<char>(*at++));
      }
    }
    return stream;
  }

 private:
  std::vector<Index> mChildren;
  std::vector<int> mTokens;
};

// The number of nodes of the trie of `words`: the root and one per distinct
// prefix.
std::size_t TrieNodes(const std::vector<std::string>& words) {
  std::set<std::string> prefixes;
  for (const std::string& word : words)
    for (std::size_t length = 1; length <= word.size(); ++length) prefixes.insert(word.substr(0, length));
  return 1 + prefixes.size();
}

// Times `run` (text -> Stream) over the text; the last timed run must give
// `expected`.
template <typename Run>
void Time(benchmark::State& state, Run run, const Stream& expected) {
  Stream got;
  for (auto _ : state) {
    got = run(Corpus());
    benchmark::DoNotOptimize(got);
  }
  if (got != expected) return state.SkipWithError("a timed run's stream differs from SimpLex's");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Corpus().size()));
  state.counters["chars"] = static_cast<double>(Corpus().size());
  state.counters["tokens"] = static_cast<double>(expected.tokens);
}

bool TextReady(benchmark::State& state) {
  if (Corpus().size() >= kLeastText) return true;
  state.SkipWithError("the generated text is missing or under 16 MiB");
  return false;
}

// Checks that `run` gives SimpLex's stream, once per case (`form` and the
// keyword set) however often the case is started, then times it.
template <typename Run>
void Measure(benchmark::State& state, const char* form, Run run) {
  if (!TextReady(state)) return;
  const Stream& expected = Expected(state.range(0));
  static std::map<std::pair<std::string, std::int64_t>, bool> agrees;
  const auto key = std::make_pair(std::string(form), state.range(0));
  auto found = agrees.find(key);
  if (found == agrees.end()) found = agrees.emplace(key, run(Corpus()) == expected).first;
  if (!found->second) return state.SkipWithError("its stream differs from SimpLex's (digest or counts)");
  Time(state, run, expected);
}

void SimpLexBuffer(benchmark::State& state) {
  StreamLexer lexer(Keywords(state.range(0)).words);
  Measure(state, "buffer", [&](const std::string& text) { return WholeBuffer(lexer, text); });
}
// The form that defines the expected stream: Expected is its check.
void SimpLexPerChar(benchmark::State& state) {
  if (!TextReady(state)) return;
  StreamLexer lexer(Keywords(state.range(0)).words);
  const auto run = [&](const std::string& text) { return PerChar(lexer, text); };
  Time(state, run, Expected(state.range(0)));
}
void Flex(benchmark::State& state) {
  const Scanner scan = Keywords(state.range(0)).flex;
  if (scan == nullptr) return state.SkipWithError("flex was not found when the suite was configured");
  Measure(state, "flex", [&](const std::string& text) { return scan(text.data(), text.size()); });
}
void Re2c(benchmark::State& state) {
  const Scanner scan = Keywords(state.range(0)).re2c;
  if (scan == nullptr) return state.SkipWithError("re2c was not found when the suite was configured");
  Measure(state, "re2c", [&](const std::string& text) { return scan(text.data(), text.size()); });
}
template <typename Index>
void MeasureTrie(benchmark::State& state, const std::vector<std::string>& words) {
  const DenseTrie<Index> trie(words);
  Measure(state, "trie", [&](const std::string& text) { return trie.Run(text.data(), text.size()); });
}
void Trie(benchmark::State& state) {
  const std::vector<std::string>& words = Keywords(state.range(0)).words;
  if (TrieNodes(words) <= 0xFFFF) return MeasureTrie<std::uint16_t>(state, words);
  MeasureTrie<std::uint32_t>(state, words);
}

void KeywordCounts(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
}
TEVRIN_SINGLE("Lexer.Prose/simplex.buffer", SimpLexBuffer, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/simplex.char", SimpLexPerChar, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/flex", Flex, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/re2c", Re2c, KeywordCounts);
TEVRIN_SINGLE("Lexer.Prose/trie", Trie, KeywordCounts);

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
    using Clock = std::chrono::steady_clock;
    StreamLexer lexer({pattern});
    const std::size_t warm = std::min(full, pattern.size());
    for (std::size_t i = 0; i < warm; ++i) lexer.Input('a');
    const Clock::time_point start = Clock::now();
    std::size_t fed = warm;
    double seconds = 0;
    while (fed < full && seconds < 0.2) {
      for (std::size_t stop = std::min(full, fed + 64); fed < stop; ++fed) lexer.Input('a');
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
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
    got = PerChar(lexer, text);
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
