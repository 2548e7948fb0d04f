// SPDX-License-Identifier: MIT
// lexer_bench.h - what the lexer benchmark's sources share: SimpLex with its
// outputs folded into a Stream or joined into items, the sinks of its match
// interface, the aho-corasick peer, the dense trie, the heap probe and the
// checked timing.
#ifndef TEVRIN_BENCH_LEXER_BENCH_H
#define TEVRIN_BENCH_LEXER_BENCH_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>  // std::size_t
#include <cstdint>  // std::int64_t, std::uint8_t
#include <map>
#include <string>
#include <vector>

#include "lexer_peers.h"
#include "tevrin/lexer.h"

namespace tevrin_bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The lexer benchmarks' text: at least 16 MiB of prose, generated at build
// time (see make_corpus.cpp). CorpusReady is false, with the case skipped,
// when the generated text is missing or shorter.
const std::string& Corpus();
bool CorpusReady(benchmark::State& state);

// The bytes of heap in use (glibc's mallinfo2: the arenas' blocks and the
// mapped ones), or 0 where the allocator does not say. The Rust peer uses the
// same malloc, so one probe measures both sides.
std::size_t HeapInUse();
bool HeapKnown();

// The match interface's sinks, inline. StreamSink folds as the peers' Stream
// does, one Char per pass-through character of each run: the cost of a sink
// that reads every character. ItemSink folds each run once, as the item
// peers fold the gaps between their matches: the cost of a sink that wants
// the tokens and only the shape of the text between them. It relies on Scan
// handing over each run whole, as it does in one call over a buffer from
// idle; the check against the reference items below would catch a run split
// in two.
struct StreamSink {
  Stream stream;
  void Token(const SimpLex::Pattern& record) { stream.Token(record.mToken); }
  void Text(const char* chars, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) stream.Char(chars[i]);
  }
};
struct ItemSink {
  ItemStream items;
  void Token(const SimpLex::Pattern& record) { items.Token(record.mToken); }
  void Text(const char* chars, std::size_t count) { items.Run(chars[0], count); }
};

// SimpLex with the patterns it is given, its outputs folded into `stream`.
class StreamLexer : public SimpLex {
 public:
  StreamLexer() = default;  // no patterns: every character passes through
  // Word i with token i, one AddPattern each, in order.
  explicit StreamLexer(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) AddPattern(words[i].c_str(), static_cast<int>(i));
  }
  Stream stream;

  void AddOneByOne(const std::vector<Pattern>& records) {
    for (const Pattern& record : records) AddPattern(record.mText, record.mToken);
  }
  // All records in one AddPatterns call.
  void AddBulk(const std::vector<Pattern>& records) { AddPatterns(records.data(), records.size()); }

 protected:
  void Output(int token) override { stream.Token(token); }
  void Output(char ch) override { stream.Char(ch); }
};

// SimpLex with its outputs joined into items: each token, and each maximal
// run of characters passed through one Output(char) after another. Fed one
// character per Input call it gives the items every item case must give,
// from the callback interface alone.
class ItemLexer : public SimpLex {
 public:
  explicit ItemLexer(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) AddPattern(words[i].c_str(), static_cast<int>(i));
  }
  ItemStream PerChar(const std::string& text) {
    merger = ItemMerger();
    for (char ch : text) Input(ch);
    Flush();
    return merger.Done();
  }

 protected:
  void Output(int token) override { merger.Token(token); }
  void Output(char ch) override { merger.Pass(ch, 1); }

 private:
  ItemMerger merger;
};

// The records of `words`: word i with token i.
std::vector<SimpLex::Pattern> Records(const std::vector<std::string>& words);

// The four ways of running a lexer over a whole text, each ending at the end
// of the input (Flush or Finish).
Stream PerChar(StreamLexer& lexer, const std::string& text);
Stream WholeBuffer(StreamLexer& lexer, const std::string& text);
inline Stream ScanWhole(StreamLexer& lexer, const std::string& text) {
  StreamSink sink;
  lexer.Scan(text.data(), text.size(), sink);
  lexer.Finish(sink);
  return sink.stream;
}
// The whole text in one Scan call, then Finish, into an ItemSink.
inline ItemStream ScanItems(StreamLexer& lexer, const std::string& text) {
  ItemSink sink;
  lexer.Scan(text.data(), text.size(), sink);
  lexer.Finish(sink);
  return sink.items;
}

// The aho-corasick peer: the crate's DFA or NFA, leftmost-longest, over the
// whole text. Available() is false when the peer was not built or the crate
// refused the set.
class AhoCorasick {
 public:
  AhoCorasick(bool dfa, const std::vector<std::string>& words);
  ~AhoCorasick();
  AhoCorasick(const AhoCorasick&) = delete;
  AhoCorasick& operator=(const AhoCorasick&) = delete;

  static bool Built();
  bool Available() const { return mPeer != nullptr; }
  Stream Run(const char* text, std::size_t length) const;
  // The items: each match's token and each gap between matches as a run.
  ItemStream Items(const char* text, std::size_t length) const;
  std::size_t CrateHeap() const;

 private:
  TevrinAhoCorasick* mPeer = nullptr;
};
constexpr const char* kNoAhoCorasick =
    "the aho-corasick peer was not built (cargo, rustc or librust-aho-corasick-dev missing when configured)";

// A dense trie of the words: leftmost-longest over the whole buffer with the
// lexer's tie rule (a word added again takes over its node's token). Each
// node has a child slot for every byte, or with kByteClasses for every class
// of bytes (one per byte that occurs in a word, one for all others), so that
// a large set's table is a fifth of the size at the cost of a lookup per
// byte. Child slots are `Index`, the narrowest type that numbers every node
// (TrieNodes), so that more of the table stays in cache.
template <typename Index, bool kByteClasses>
class DenseTrie {
 public:
  explicit DenseTrie(const std::vector<std::string>& words) : mTokens(1, -1) {
    std::size_t classes = 256;
    for (std::size_t byte = 0; byte < 256; ++byte) mClassOf[byte] = static_cast<std::uint8_t>(byte);
    if (kByteClasses) {
      bool used[256] = {};
      for (const std::string& word : words)
        for (char ch : word) used[static_cast<unsigned char>(ch)] = true;
      classes = 1;
      for (std::size_t byte = 0; byte < 256; ++byte)
        mClassOf[byte] = used[byte] ? static_cast<std::uint8_t>(classes++) : 0;
    }
    mColumns = classes;
    mChildren.assign(mColumns, 0);
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::size_t node = 0;
      for (char ch : words[i]) {
        const std::size_t slot = node * mColumns + mClassOf[static_cast<unsigned char>(ch)];
        if (mChildren[slot] == 0) {
          mChildren[slot] = static_cast<Index>(mTokens.size());
          mTokens.push_back(-1);
          mChildren.resize(mChildren.size() + mColumns, 0);
        }
        node = mChildren[slot];
      }
      mTokens[node] = static_cast<int>(i);
    }
    mChildren.shrink_to_fit();
    mTokens.shrink_to_fit();
  }

  // Node 0 is the root, never a child, so 0 in a child slot means no edge.
  Stream Run(const char* text, std::size_t length) const {
    Stream stream;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = at + length;
    while (at < end) {
      const unsigned char* tokenEnd = at;
      const int token = Longest(at, end, &tokenEnd);
      if (token >= 0) {
        stream.Token(token);
        at = tokenEnd;
      } else {
        stream.Char(static_cast<char>(*at++));
      }
    }
    return stream;
  }

  // The same matches as items: the gaps between them are the runs. A byte
  // whose child slot at the root is empty begins no word, so the run goes
  // on past it without a walk.
  ItemStream Items(const char* text, std::size_t length) const {
    ItemStream items;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = at + length;
    const unsigned char* run = at;  // the open run is [run, at)
    const Index* const children = mChildren.data();
    const std::uint8_t* const classOf = mClassOf;
    while (at < end) {
      while (at < end && children[kByteClasses ? classOf[*at] : *at] == 0) ++at;
      if (at == end) break;
      const unsigned char* tokenEnd = at;
      const int token = Longest(at, end, &tokenEnd);
      if (token >= 0) {
        if (run != at) items.Run(static_cast<char>(*run), static_cast<std::size_t>(at - run));
        items.Token(token);
        at = run = tokenEnd;
      } else {
        ++at;
      }
    }
    if (run != end) items.Run(static_cast<char>(*run), static_cast<std::size_t>(end - run));
    return items;
  }

 private:
  // The longest word starting at `at`: its token, with its end in
  // `*tokenEnd`, or -1.
  int Longest(const unsigned char* at, const unsigned char* end, const unsigned char** tokenEnd) const {
    const Index* const children = mChildren.data();
    const int* const tokens = mTokens.data();
    const std::size_t columns = kByteClasses ? mColumns : 256;
    int token = -1;
    std::size_t node = 0;
    for (const unsigned char* next = at; next < end;) {
      const std::size_t column = kByteClasses ? mClassOf[*next++] : *next++;
      node = children[node * columns + column];
      if (node == 0) break;
      if (tokens[node] >= 0) {
        token = tokens[node];
        *tokenEnd = next;
      }
    }
    return token;
  }

  std::vector<Index> mChildren;
  std::vector<int> mTokens;
  std::uint8_t mClassOf[256];
  std::size_t mColumns;
};

// The number of nodes of the trie of `words`: the root and one per distinct
// prefix.
std::size_t TrieNodes(const std::vector<std::string>& words);

// The items of a result: tokens and pass-through characters of a Stream,
// tokens and runs of an ItemStream.
inline std::uint64_t ItemCount(const Stream& stream) { return stream.tokens + stream.chars; }
inline std::uint64_t ItemCount(const ItemStream& items) { return items.tokens + items.runs; }

// Times `run` (text -> Stream or ItemStream) over `text`. Before the
// timed runs and after the last of them, its result must be `expected`;
// otherwise the case is skipped with an error. Sets the byte rate and the counters "bytes"
// (of the text), "items" (tokens and pass-through characters of a Stream,
// tokens and runs of an ItemStream) and "tokens".
template <typename Result, typename Run>
void Measure(benchmark::State& state, const std::string& text, const Result& expected, Run run) {
  // One run untimed at every call, since the framework calls a case more
  // than once and each call may make its tool anew: the first run after
  // that builds what the later ones reuse (a new lexer's engine, which
  // for the longest worst-case lists takes longer than a pass over the
  // text), and the timed runs must not depend on how many there are.
  Result got = run(text);
  if (got != expected) return state.SkipWithError("its stream differs from SimpLex's (digest or counts)");
  for (auto _ : state) {
    got = run(text);
    benchmark::DoNotOptimize(got);
  }
  if (got != expected) return state.SkipWithError("a timed run's stream differs from SimpLex's");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["items"] = static_cast<double>(ItemCount(expected));
  state.counters["tokens"] = static_cast<double>(expected.tokens);
}

}  // namespace tevrin_bench

#endif  // TEVRIN_BENCH_LEXER_BENCH_H
