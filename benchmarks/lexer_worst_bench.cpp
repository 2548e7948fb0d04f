// SPDX-License-Identifier: MIT
// Lexer worst cases: the adversarial pattern families, each a pattern set
// whose longest pattern has about L characters and a 1 MiB text that keeps
// long candidates failing, at L = 256 and L = 4,096, beside a prose case
// made for this harness (400 words of 1 to 3 syllables, sentences of them,
// the first 100 words as patterns) whose cost a byte is the yardstick.
// SimpLex runs them in one call of the buffer form and of the match
// interface, and the aho-corasick DFA shows what a linear automaton pays.
//
// Every case's stream must be SimpLex's, fed one character per Input call.
// A case whose pass over 1 MiB would take over a second runs on a shorter
// text of its family (at least 64 KiB; the texts are periodic): the counters
// say how many bytes were lexed ("bytes") of the 1 MiB asked for ("full").
#include <algorithm>  // std::max, std::min
#include <cstdint>    // std::int64_t, std::uint32_t
#include <iterator>   // std::size
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>  // std::pair
#include <vector>

#include "lexer_bench.h"

namespace {

using tevrin_bench::Stream;
using tevrin_bench::StreamLexer;

constexpr std::size_t kText = std::size_t{1} << 20;
constexpr std::size_t kLeastText = std::size_t{64} << 10;

struct Family {
  const char* name;
  std::vector<std::string> (*patterns)(std::size_t length);
  std::string (*text)(std::size_t size);
};

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}
std::string As(std::size_t size) { return std::string(size, 'a'); }
std::string Abs(std::size_t size) { return Repeat("ab", size / 2); }

// The families: patterns for L, and the text.
const Family kFamilies[] = {
    {"restart",
     [](std::size_t l) {
       return std::vector<std::string>{"a", As(l) + "b"};
     },
     As},
    {"near-miss",
     [](std::size_t l) {
       return std::vector<std::string>{Repeat("ab", l) + "c", "b"};
     },
     Abs},
    {"prefixes",
     [](std::size_t l) {
       std::vector<std::string> patterns;
       for (std::size_t k = 1; k <= l; ++k) patterns.push_back(As(k));
       patterns.push_back(As(l) + "b");
       return patterns;
     },
     As},
    {"ladder",
     [](std::size_t l) {
       std::vector<std::string> patterns;
       for (std::size_t k = 1; k <= l; ++k) patterns.push_back(As(k) + "b");
       return patterns;
     },
     As},
    {"two-near-misses",
     [](std::size_t l) {
       return std::vector<std::string>{As(l) + "b", As(l - 1) + "c", "ab"};
     },
     As},
    {"half-match",
     [](std::size_t l) {
       return std::vector<std::string>{As(l) + "b", As(l / 2)};
     },
     As},
};
const std::size_t kLengths[] = {256, 4096};

// The prose case: 400 distinct words of 1 to 3 syllables from the list below,
// picked by a fixed linear congruential sequence, in sentences of 3 to 12
// words, 1 MiB of them; the first 100 words are the patterns.
struct Prose {
  std::vector<std::string> patterns;
  std::string text;
};
const Prose& ProseCase() {
  static const Prose prose = [] {
    const char* const syllables[] = {"the", "an", "or", "ing", "er",  "st", "qu",
                                     "ion", "al", "re", "com", "pro", "ly", "ed"};
    std::uint32_t state = 20261226u;
    const auto next = [&state](std::uint32_t bound) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % bound;
    };
    std::vector<std::string> words;
    std::set<std::string> seen;
    while (words.size() < 400) {
      std::string word;
      for (std::uint32_t n = 1 + next(3); n > 0; --n) word += syllables[next(14)];
      if (seen.insert(word).second) words.push_back(word);
    }
    Prose made;
    made.patterns.assign(words.begin(), words.begin() + 100);
    while (made.text.size() < kText) {
      for (std::uint32_t n = 3 + next(10); n > 0; --n) {
        made.text += words[next(400)];
        made.text += n > 1 ? " " : ".\n";
      }
    }
    made.text.resize(kText);
    return made;
  }();
  return prose;
}

// The patterns and text of a case: the prose case (family -1) or a family at
// L, its text `size` bytes long, with the expected stream. Worked out once.
struct Work {
  std::vector<std::string> patterns;
  std::string text;
  Stream expected;
};
const Work& WorkOf(int family, std::size_t length, std::size_t size) {
  static std::map<std::tuple<int, std::size_t, std::size_t>, Work> known;
  const auto key = std::make_tuple(family, length, size);
  auto found = known.find(key);
  if (found != known.end()) return found->second;
  Work work;
  if (family < 0) {
    work.patterns = ProseCase().patterns;
    work.text = ProseCase().text;
  } else {
    work.patterns = kFamilies[family].patterns(length);
    work.text = kFamilies[family].text(size);
  }
  StreamLexer lexer(work.patterns);
  work.expected = tevrin_bench::PerChar(lexer, work.text);
  return known.emplace(key, std::move(work)).first->second;
}

// How much of the family's text the case lexes: all of it, unless a pass
// over it would take more than a second, judged by a run over the least text
// after a warming one (which builds the lexer's engine). Once per case.
template <typename Run>
std::size_t TextSize(const std::string& key, int family, Run run) {
  static std::map<std::string, std::size_t> known;
  auto found = known.find(key);
  if (found != known.end()) return found->second;
  std::size_t size = kText;
  if (family >= 0) {
    const std::string least = kFamilies[family].text(kLeastText);
    run(least.substr(0, 64));
    const tevrin_bench::Clock::time_point start = tevrin_bench::Clock::now();
    run(least);
    const double perByte = tevrin_bench::SecondsSince(start) / static_cast<double>(least.size());
    size = std::max(kLeastText, std::min(kText, static_cast<std::size_t>(1.0 / std::max(perByte, 1e-12))));
  }
  return known.emplace(key, size).first->second;
}

template <typename Run>
void MeasureWorst(benchmark::State& state, const std::string& key, int family, std::size_t length, Run run) {
  const Work& work = WorkOf(family, length, TextSize(key, family, run));
  tevrin_bench::Measure(state, work.text, work.expected, run);
  state.counters["full"] = static_cast<double>(kText);
}

enum class Form { kBuffer, kScan, kAhoCorasick };

void WorstCase(benchmark::State& state, Form form, int family, std::size_t length, const std::string& key) {
  const std::vector<std::string> patterns =
      family < 0 ? ProseCase().patterns : kFamilies[family].patterns(length);
  StreamLexer lexer(patterns);
  switch (form) {
    case Form::kBuffer:
      return MeasureWorst(state, key, family, length,
                          [&](const std::string& text) { return tevrin_bench::WholeBuffer(lexer, text); });
    case Form::kScan:
      return MeasureWorst(state, key, family, length,
                          [&](const std::string& text) { return tevrin_bench::ScanWhole(lexer, text); });
    case Form::kAhoCorasick: {
      if (!tevrin_bench::AhoCorasick::Built()) return state.SkipWithError(tevrin_bench::kNoAhoCorasick);
      const tevrin_bench::AhoCorasick peer(true, patterns);
      if (!peer.Available()) return state.SkipWithError("the crate refused to build the automaton");
      return MeasureWorst(state, key, family, length,
                          [&](const std::string& text) { return peer.Run(text.data(), text.size()); });
    }
  }
}

// Names: Lexer.Worst/<form>/prose and Lexer.Worst/<form>/<family>/<L>.
const int kRegistered = [] {
  const std::pair<Form, const char*> forms[] = {
      {Form::kBuffer, "simplex.buffer"}, {Form::kScan, "simplex.scan"}, {Form::kAhoCorasick, "aho.dfa"}};
  for (const auto& form : forms) {
    std::vector<std::pair<int, std::size_t>> cases = {{-1, 0}};
    for (std::size_t length : kLengths)
      for (int family = 0; family < static_cast<int>(std::size(kFamilies)); ++family)
        cases.emplace_back(family, length);
    for (const auto& [family, length] : cases) {
      const std::string name =
          std::string("Lexer.Worst/") + form.second + "/" +
          (family < 0 ? std::string("prose")
                      : std::string(kFamilies[family].name) + "/" + std::to_string(length));
      const Form which = form.first;
      benchmark::RegisterBenchmark(name.c_str(), [=, family = family,
                                                  length = length](benchmark::State& state) {
        WorstCase(state, which, family, length, name);
      })->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

// Held characters: patterns "a" and a^L b with the lexer holding a^L (a
// state written as input leaves it), then the end of the input (Flush, or
// Finish into a sink) or one more character that fails the long pattern
// ("x" by the buffer form or by Scan): L tokens of "a" in every form, many
// batches of results for Scan and Finish. Bytes are the L held characters.
class HeldLexer : public StreamLexer {
 public:
  explicit HeldLexer(std::size_t length) : StreamLexer({"a", std::string(length, 'a') + "b"}) {}
  void Hold(std::size_t length) {
    mPatternIndex = 0;  // a^L b, the longer
    mMatched = static_cast<unsigned int>(length);
  }
};

enum class HeldForm { kFlush, kFinish, kBuffer, kScan };

void HeldCase(benchmark::State& state, HeldForm form, std::size_t length) {
  HeldLexer lexer(length);
  const std::string x = "x";
  const bool ends = form == HeldForm::kFlush || form == HeldForm::kFinish;
  // The reference: Input(char) for each character, then Flush.
  HeldLexer reference(length);
  reference.Hold(length);
  if (!ends) reference.Input('x');
  reference.Flush();
  const auto run = [&](const std::string&) {
    lexer.Hold(length);
    tevrin_bench::StreamSink sink;
    switch (form) {
      case HeldForm::kFlush:
        lexer.stream = tevrin_bench::Stream();
        lexer.Flush();
        return lexer.stream;
      case HeldForm::kFinish:
        lexer.Finish(sink);
        return sink.stream;
      case HeldForm::kBuffer:
        lexer.stream = tevrin_bench::Stream();
        lexer.Input(x.data(), x.size());
        return lexer.stream;
      case HeldForm::kScan:
        lexer.Scan(x.data(), x.size(), sink);
        return sink.stream;
    }
    return sink.stream;
  };
  tevrin_bench::Measure(state, std::string(length, 'a'), reference.stream, run);
}

// Names: Lexer.Held/<form>/<L>.
const int kHeldRegistered = [] {
  const std::pair<HeldForm, const char*> forms[] = {{HeldForm::kFlush, "simplex.flush"},
                                                    {HeldForm::kFinish, "simplex.finish"},
                                                    {HeldForm::kBuffer, "simplex.buffer"},
                                                    {HeldForm::kScan, "simplex.scan"}};
  for (const auto& form : forms) {
    for (const std::size_t length : {std::size_t{4096}, std::size_t{65536}}) {
      const std::string name = std::string("Lexer.Held/") + form.second + "/" + std::to_string(length);
      const HeldForm which = form.first;
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        HeldCase(state, which, length);
      })->Unit(benchmark::kMicrosecond);
    }
  }
  return 0;
}();

}  // namespace
