// SPDX-License-Identifier: MIT
// lexer_bench_support.cpp - the out-of-line parts of lexer_bench.h.
#include <fstream>
#include <iterator>  // std::istreambuf_iterator
#include <set>

#include "lexer_bench.h"

#if defined(__GLIBC__)
#include <malloc.h>  // mallinfo2
#endif

namespace tevrin_bench {

// Gives the lexer benchmarks their input text, heap readings, reference runs and aho-corasick
// peer. The text is read from disk at the first Corpus() call and kept, so later calls share one
// string. Each run function returns a digest with counts, which Measure compares with the expected
// result before and after timing. The peer has two sets of definitions, chosen when compiling, so
// callers link either way.
const std::string& Corpus() {
  static const std::string text = [] {
    std::ifstream in(TEVRIN_BENCH_CORPUS, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return text;
}

bool CorpusReady(benchmark::State& state) {
  // A file that cannot be opened reads as an empty string, so it fails this test too.
  if (Corpus().size() >= (std::size_t{16} << 20)) return true;
  state.SkipWithError("the generated text is missing or under 16 MiB");
  return false;
}

std::size_t HeapInUse() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

bool HeapKnown() {
#if defined(__GLIBC__)
  return true;
#else
  return false;
#endif
}

// The records hold the pointers c_str() gives, so `words` must outlive them and stay unchanged.
std::vector<SimpLex::Pattern> Records(const std::vector<std::string>& words) {
  std::vector<SimpLex::Pattern> records;
  records.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i)
    records.push_back(SimpLex::Pattern{words[i].c_str(), static_cast<int>(i)});
  return records;
}

Stream PerChar(StreamLexer& lexer, const std::string& text) {
  // A fresh Stream for each pass: the digest would otherwise carry on from the last run and no
  // longer match.
  lexer.stream = Stream();
  for (char ch : text) lexer.Input(ch);
  // Flush must precede reading `stream`, since it ends the input and may still call Output.
  lexer.Flush();
  return lexer.stream;
}

Stream WholeBuffer(StreamLexer& lexer, const std::string& text) {
  lexer.stream = Stream();
  lexer.Input(text.data(), text.size());
  lexer.Flush();
  return lexer.stream;
}

#if TEVRIN_BENCH_HAVE_AHO_CORASICK
AhoCorasick::AhoCorasick(bool dfa, const std::vector<std::string>& words) {
  std::vector<const char*> texts;
  std::vector<std::size_t> lengths;
  std::vector<int> tokens;
  for (std::size_t i = 0; i < words.size(); ++i) {
    texts.push_back(words[i].data());
    lengths.push_back(words[i].size());
    tokens.push_back(static_cast<int>(i));
  }
  // The three arrays run in parallel: entry i is word i's bytes, length and token.
  mPeer = tevrin_aho_corasick_build(dfa, texts.data(), lengths.data(), tokens.data(), words.size());
}
AhoCorasick::~AhoCorasick() { tevrin_aho_corasick_free(mPeer); }
bool AhoCorasick::Built() { return true; }
Stream AhoCorasick::Run(const char* text, std::size_t length) const {
  const TevrinAhoCorasickStream got = tevrin_aho_corasick_scan(mPeer, text, length);
  Stream stream;
  stream.digest = got.digest;
  stream.tokens = got.tokens;
  stream.chars = got.chars;
  return stream;
}
ItemStream AhoCorasick::Items(const char* text, std::size_t length) const {
  const TevrinAhoCorasickItems got = tevrin_aho_corasick_items(mPeer, text, length);
  ItemStream items;
  items.digest = got.digest;
  items.tokens = got.tokens;
  items.runs = got.runs;
  items.chars = got.chars;
  return items;
}
std::size_t AhoCorasick::CrateHeap() const { return tevrin_aho_corasick_heap_bytes(mPeer); }
#else
// mPeer keeps its null initialiser, so Available() is false.
AhoCorasick::AhoCorasick(bool, const std::vector<std::string>&) {}
AhoCorasick::~AhoCorasick() = default;
bool AhoCorasick::Built() { return false; }
Stream AhoCorasick::Run(const char*, std::size_t) const { return Stream(); }
ItemStream AhoCorasick::Items(const char*, std::size_t) const { return ItemStream(); }
std::size_t AhoCorasick::CrateHeap() const { return 0; }
#endif

// Duplicates and shared prefixes count once: "he", "her" and "she" give h, he, her, s, sh, she, so
// 7 nodes with the root. An empty word adds none.
std::size_t TrieNodes(const std::vector<std::string>& words) {
  std::set<std::string> prefixes;
  for (const std::string& word : words)
    for (std::size_t length = 1; length <= word.size(); ++length) prefixes.insert(word.substr(0, length));
  return 1 + prefixes.size();
}

}  // namespace tevrin_bench
