// SPDX-License-Identifier: MIT
// Lexer at scale: 10,000 and 100,000 patterns (word lists, word pairs and
// random words, generated at build time by corpus/make_patterns.cpp) over the
// same 16 MiB of prose as the keyword cases. SimpLex's registration, one
// AddPattern at a time and in one AddPatterns call, and the build of its
// engine (the first Input after the patterns), and its buffer form and match
// interface over the text, beside the aho-corasick crate's DFA and NFA (their
// build and their search) and a dense trie over byte classes.
//
// Every scanning case's stream must be SimpLex's, fed one character per Input
// call, and reports the heap its lexer or peer holds after the input ("heap",
// bytes; for the crate also its own count, "crate_heap"). The ".items" cases
// do the same job at the level of items, as Lexer.Items does for the keyword
// sets (lexer_bench.cpp): Scan, the crate's matches and the trie's, each token
// and each run between tokens folded once.
#include <cstdint>  // std::int64_t, std::uint16_t, std::uint32_t
#include <fstream>
#include <map>
#include <memory>  // std::unique_ptr
#include <string>
#include <vector>

#include "lexer_bench.h"

namespace {

using tevrin_bench::AhoCorasick;
using tevrin_bench::Clock;
using tevrin_bench::Corpus;
using tevrin_bench::HeapInUse;
using tevrin_bench::ItemStream;
using tevrin_bench::SecondsSince;
using tevrin_bench::Stream;
using tevrin_bench::StreamLexer;

const std::int64_t kSizes[] = {10000, 100000};

// The generated set of `count` patterns, one per line; empty when missing.
const std::vector<std::string>& Patterns(std::int64_t count) {
  static std::map<std::int64_t, std::vector<std::string>> known;
  auto found = known.find(count);
  if (found == known.end()) {
    std::ifstream in(std::string(TEVRIN_BENCH_PATTERN_SETS) + "/patterns-" + std::to_string(count) + ".txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    found = known.emplace(count, std::move(lines)).first;
  }
  return found->second;
}
const std::vector<SimpLex::Pattern>& Records(std::int64_t count) {
  static std::map<std::int64_t, std::vector<SimpLex::Pattern>> known;
  auto found = known.find(count);
  if (found == known.end()) found = known.emplace(count, tevrin_bench::Records(Patterns(count))).first;
  return found->second;
}

bool Ready(benchmark::State& state) {
  if (!tevrin_bench::CorpusReady(state)) return false;
  if (Patterns(state.range(0)).size() == static_cast<std::size_t>(state.range(0))) return true;
  state.SkipWithError("the generated pattern set is missing or short");
  return false;
}

// SimpLex with the set added in bulk, kept for the whole run, with its heap
// after a run over the text and that run's stream, one Input per character:
// the stream every case of the set must give. The records are made inside the
// measured span and dropped after adding, so that the heap includes the
// pattern texts the lexer keeps.
struct Built {
  std::unique_ptr<StreamLexer> lexer;
  std::size_t heap;
  Stream expected;
};
// The items every item case of the set must give: SimpLex's outputs, one
// Input per character, joined into runs.
const ItemStream& ExpectedItems(std::int64_t count) {
  static std::map<std::int64_t, ItemStream> known;
  auto found = known.find(count);
  if (found == known.end()) {
    tevrin_bench::ItemLexer lexer(Patterns(count));
    found = known.emplace(count, lexer.PerChar(Corpus())).first;
  }
  return found->second;
}
const Built& Lexer(std::int64_t count) {
  static std::map<std::int64_t, Built> known;
  auto found = known.find(count);
  if (found == known.end()) {
    const std::vector<std::string>& patterns = Patterns(count);  // read before the heap is measured
    const std::size_t before = HeapInUse();
    Built built{std::make_unique<StreamLexer>(), 0, Stream()};
    {
      const std::vector<SimpLex::Pattern> records = tevrin_bench::Records(patterns);
      built.lexer->AddBulk(records);
    }
    built.expected = tevrin_bench::PerChar(*built.lexer, Corpus());
    built.heap = HeapInUse() - before;
    found = known.emplace(count, std::move(built)).first;
  }
  return found->second;
}

template <typename Run>
void Measure(benchmark::State& state, std::size_t heap, Run run) {
  const Built& built = Lexer(state.range(0));
  tevrin_bench::Measure(state, Corpus(), built.expected, run);
  if (tevrin_bench::HeapKnown()) state.counters["heap"] = static_cast<double>(heap);
}

// The same at the level of items (see lexer_bench.cpp): "<form>.items".
template <typename Run>
void MeasureItems(benchmark::State& state, std::size_t heap, Run run) {
  tevrin_bench::Measure(state, Corpus(), ExpectedItems(state.range(0)), run);
  state.counters["runs"] = static_cast<double>(ExpectedItems(state.range(0)).runs);
  if (tevrin_bench::HeapKnown()) state.counters["heap"] = static_cast<double>(heap);
}

// Registration and build, timed by hand: each iteration adds the records to
// a new lexer ("add_s"), then feeds it one character, which builds the
// engine ("build_s"); the iteration's time is their sum. Destroying the
// lexer is not timed.
void Register(benchmark::State& state, bool bulk) {
  if (!Ready(state)) return;
  const std::vector<SimpLex::Pattern>& records = Records(state.range(0));
  double adding = 0, building = 0;
  for (auto _ : state) {
    StreamLexer lexer;
    const Clock::time_point start = Clock::now();
    if (bulk)
      lexer.AddBulk(records);
    else
      lexer.AddOneByOne(records);
    const Clock::time_point added = Clock::now();
    lexer.Input(Corpus()[0]);
    const double built = SecondsSince(added);
    const double added_s = std::chrono::duration<double>(added - start).count();
    adding += added_s;
    building += built;
    state.SetIterationTime(added_s + built);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["add_s"] = adding / iterations;
  state.counters["build_s"] = building / iterations;
}

void SimpLexBuffer(benchmark::State& state) {
  if (!Ready(state)) return;
  const Built& built = Lexer(state.range(0));
  Measure(state, built.heap,
          [&](const std::string& text) { return tevrin_bench::WholeBuffer(*built.lexer, text); });
}
void SimpLexScan(benchmark::State& state) {
  if (!Ready(state)) return;
  const Built& built = Lexer(state.range(0));
  Measure(state, built.heap,
          [&](const std::string& text) { return tevrin_bench::ScanWhole(*built.lexer, text); });
}

void SimpLexScanItems(benchmark::State& state) {
  if (!Ready(state)) return;
  const Built& built = Lexer(state.range(0));
  MeasureItems(state, built.heap,
               [&](const std::string& text) { return tevrin_bench::ScanItems(*built.lexer, text); });
}

// The crate's build, timed by hand (destruction untimed), with its heap.
template <bool kDfa>
void AhoCorasickBuild(benchmark::State& state) {
  if (!AhoCorasick::Built()) return state.SkipWithError(tevrin_bench::kNoAhoCorasick);
  if (!Ready(state)) return;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    auto peer = std::make_unique<AhoCorasick>(kDfa, Patterns(state.range(0)));
    state.SetIterationTime(SecondsSince(start));
    if (!peer->Available()) return state.SkipWithError("the crate refused to build the automaton");
  }
}
// The crate's automaton over the text: its matches folded as a Stream, or
// with the gaps between them as runs.
template <bool kDfa, bool kItems>
void AhoCorasickScan(benchmark::State& state) {
  if (!AhoCorasick::Built()) return state.SkipWithError(tevrin_bench::kNoAhoCorasick);
  if (!Ready(state)) return;
  const std::size_t before = HeapInUse();
  const AhoCorasick peer(kDfa, Patterns(state.range(0)));
  const std::size_t heap = HeapInUse() - before;
  if (!peer.Available()) return state.SkipWithError("the crate refused to build the automaton");
  if constexpr (kItems) {
    MeasureItems(state, heap, [&](const std::string& text) { return peer.Items(text.data(), text.size()); });
  } else {
    Measure(state, heap, [&](const std::string& text) { return peer.Run(text.data(), text.size()); });
    state.counters["crate_heap"] = static_cast<double>(peer.CrateHeap());
  }
}

template <typename Index>
void MeasureTrie(benchmark::State& state, bool items) {
  const std::size_t before = HeapInUse();
  const tevrin_bench::DenseTrie<Index, true> trie(Patterns(state.range(0)));
  const std::size_t heap = HeapInUse() - before;
  if (items)
    MeasureItems(state, heap, [&](const std::string& text) { return trie.Items(text.data(), text.size()); });
  else
    Measure(state, heap, [&](const std::string& text) { return trie.Run(text.data(), text.size()); });
}
void Trie(benchmark::State& state, bool items) {
  if (!Ready(state)) return;
  if (tevrin_bench::TrieNodes(Patterns(state.range(0))) <= 0xFFFF)
    return MeasureTrie<std::uint16_t>(state, items);
  MeasureTrie<std::uint32_t>(state, items);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t size : kSizes) b->Arg(size);
  b->Unit(benchmark::kMillisecond);
}
// Adding 100,000 patterns one by one may take seconds: three repetitions.
void Timed(benchmark::internal::Benchmark* b) {
  Sizes(b);
  b->UseManualTime()->Repetitions(3);
}

const int kRegistered = [] {
  benchmark::RegisterBenchmark("Lexer.Scale/simplex.add", [](benchmark::State& s) {
    Register(s, false);
  })->Apply(Timed);
  benchmark::RegisterBenchmark("Lexer.Scale/simplex.bulk", [](benchmark::State& s) {
    Register(s, true);
  })->Apply(Timed);
  benchmark::RegisterBenchmark("Lexer.Scale/aho.dfa.build", AhoCorasickBuild<true>)->Apply(Timed);
  benchmark::RegisterBenchmark("Lexer.Scale/aho.nfa.build", AhoCorasickBuild<false>)->Apply(Timed);
  benchmark::RegisterBenchmark("Lexer.Scale/simplex.buffer", SimpLexBuffer)->Apply(Sizes);
  benchmark::RegisterBenchmark("Lexer.Scale/simplex.scan", SimpLexScan)->Apply(Sizes);
  benchmark::RegisterBenchmark("Lexer.Scale/aho.dfa", AhoCorasickScan<true, false>)->Apply(Sizes);
  benchmark::RegisterBenchmark("Lexer.Scale/aho.nfa", AhoCorasickScan<false, false>)->Apply(Sizes);
  benchmark::RegisterBenchmark("Lexer.Scale/trie", [](benchmark::State& s) { Trie(s, false); })->Apply(Sizes);
  benchmark::RegisterBenchmark("Lexer.Scale/simplex.scan.items", SimpLexScanItems)->Apply(Sizes);
  benchmark::RegisterBenchmark("Lexer.Scale/aho.dfa.items", AhoCorasickScan<true, true>)->Apply(Sizes);
  benchmark::RegisterBenchmark("Lexer.Scale/aho.nfa.items", AhoCorasickScan<false, true>)->Apply(Sizes);
  benchmark::RegisterBenchmark("Lexer.Scale/trie.items", [](benchmark::State& s) {
    Trie(s, true);
  })->Apply(Sizes);
  return 0;
}();

}  // namespace
