// SPDX-License-Identifier: MIT
// lexer_peers.h - the sinks every lexer benchmark folds its results into (per
// character and per item), the scanners generated from the keyword lists and
// the aho-corasick peer.
#ifndef TEVRIN_BENCH_LEXER_PEERS_H
#define TEVRIN_BENCH_LEXER_PEERS_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t

namespace tevrin_bench {

// The stream of one lexing run: tokens and pass-through characters folded in
// order into one digest, and counted. Two runs gave the same stream when all
// three numbers agree. Every peer calls these inline, once per item.
struct Stream {
  std::uint64_t digest = 0;
  std::uint64_t tokens = 0;
  std::uint64_t chars = 0;

  // Tokens are folded above the 256 character values, so that no token can
  // stand for a character.
  void Token(int token) {
    digest = digest * 1099511628211u + 256u + static_cast<std::uint64_t>(token);
    ++tokens;
  }
  void Char(char ch) {
    digest = digest * 1099511628211u + static_cast<unsigned char>(ch);
    ++chars;
  }
  bool operator==(const Stream& other) const {
    return digest == other.digest && tokens == other.tokens && chars == other.chars;
  }
  bool operator!=(const Stream& other) const { return !(*this == other); }
};

// The same run at the level of items: each token, and each maximal run of
// pass-through characters as its length and first byte, folded in order into
// one digest, and counted. A sink that only wants the tokens pays one fold per
// run, whatever its length; the lengths, first bytes and tokens in order still
// pin down where every token and run lies in the text. Tokens are folded as
// odd numbers and runs as even ones, so that no run can stand for a token.
struct ItemStream {
  std::uint64_t digest = 0;
  std::uint64_t tokens = 0;
  std::uint64_t runs = 0;
  std::uint64_t chars = 0;  // the runs' characters

  void Token(int token) {
    digest = digest * 1099511628211u + (static_cast<std::uint64_t>(token) << 1 | 1u);
    ++tokens;
  }
  // Requires: count > 0.
  void Run(char first, std::size_t count) {
    digest = digest * 1099511628211u +
             ((static_cast<std::uint64_t>(count) << 8 | static_cast<unsigned char>(first)) << 1);
    ++runs;
    chars += count;
  }
  bool operator==(const ItemStream& other) const {
    return digest == other.digest && tokens == other.tokens && runs == other.runs && chars == other.chars;
  }
  bool operator!=(const ItemStream& other) const { return !(*this == other); }
};

// What the generated scanners fold their items with: a token closes the open
// run, and consecutive pass-through lexemes (a run of bytes that begin no
// keyword, a byte that begins one but no match) join it, inline.
class ItemMerger {
 public:
  void Token(int token) {
    if (mRunLength != 0) {
      mItems.Run(mRunFirst, mRunLength);
      mRunLength = 0;
    }
    mItems.Token(token);
  }
  // Requires: count > 0.
  void Pass(char first, std::size_t count) {
    if (mRunLength == 0) mRunFirst = first;
    mRunLength += count;
  }
  // The items, the open run closed.
  ItemStream Done() {
    if (mRunLength != 0) mItems.Run(mRunFirst, mRunLength);
    mRunLength = 0;
    return mItems;
  }

 private:
  ItemStream mItems;
  std::size_t mRunLength = 0;
  char mRunFirst = 0;
};

// Scanners generated at build time from corpus/keywords-<n>.txt (see
// make_lexer_peers.cmake), each over the whole of `text`. Defined only when
// the generator was found: TEVRIN_BENCH_HAVE_FLEX, TEVRIN_BENCH_HAVE_RE2C.
Stream FlexScan1(const char* text, std::size_t length);
Stream FlexScan100(const char* text, std::size_t length);
Stream FlexScan1000(const char* text, std::size_t length);
Stream Re2cScan1(const char* text, std::size_t length);
Stream Re2cScan100(const char* text, std::size_t length);
Stream Re2cScan1000(const char* text, std::size_t length);
// The same scanners' items: keyword rules beside a rule for a run of bytes
// that begin no keyword, consecutive pass-through lexemes merged into one run
// inline. Defined beside the scanners above.
ItemStream FlexItems1(const char* text, std::size_t length);
ItemStream FlexItems100(const char* text, std::size_t length);
ItemStream FlexItems1000(const char* text, std::size_t length);
ItemStream Re2cItems1(const char* text, std::size_t length);
ItemStream Re2cItems100(const char* text, std::size_t length);
ItemStream Re2cItems1000(const char* text, std::size_t length);
// The re2c item scanners over the whole text at once, as a user scans a
// buffer in memory (re2c without and with -b). Requires: text[length] is NUL,
// the sentinel that ends the scan.
ItemStream Re2cWholeItems1(const char* text, std::size_t length);
ItemStream Re2cWholeItems100(const char* text, std::size_t length);
ItemStream Re2cWholeItems1000(const char* text, std::size_t length);
ItemStream Re2cWholeBitsItems1(const char* text, std::size_t length);
ItemStream Re2cWholeBitsItems100(const char* text, std::size_t length);
ItemStream Re2cWholeBitsItems1000(const char* text, std::size_t length);

}  // namespace tevrin_bench

// The aho-corasick peer (aho_corasick_peer/src/lib.rs), a Rust static library
// over the crate's leftmost-longest search. Defined only when it was built:
// TEVRIN_BENCH_HAVE_AHO_CORASICK.
extern "C" {
struct TevrinAhoCorasick;
// A Stream's three numbers, as the peer returns them.
struct TevrinAhoCorasickStream {
  std::uint64_t digest;
  std::uint64_t tokens;
  std::uint64_t chars;
};
// The automaton of `count` patterns (text i: lengths[i] bytes at texts[i],
// reported as tokens[i]; among identical texts the one added last wins), the
// crate's DFA when `dfa`, else its NFA; null when the crate refuses the set.
TevrinAhoCorasick* tevrin_aho_corasick_build(bool dfa, const char* const* texts, const std::size_t* lengths,
                                             const int* tokens, std::size_t count);
// The stream of the whole text, folded inline as the other peers fold it.
TevrinAhoCorasickStream tevrin_aho_corasick_scan(const TevrinAhoCorasick* peer, const char* text,
                                                 std::size_t length);
// TevrinAhoCorasickItems: an ItemStream's four numbers.
struct TevrinAhoCorasickItems {
  std::uint64_t digest;
  std::uint64_t tokens;
  std::uint64_t runs;
  std::uint64_t chars;
};
// The items of the whole text: each match's token and each gap between
// matches as one run, folded inline.
TevrinAhoCorasickItems tevrin_aho_corasick_items(const TevrinAhoCorasick* peer, const char* text,
                                                 std::size_t length);
// The heap the crate counts for the automaton, in bytes.
std::size_t tevrin_aho_corasick_heap_bytes(const TevrinAhoCorasick* peer);
void tevrin_aho_corasick_free(TevrinAhoCorasick* peer);
}

#endif  // TEVRIN_BENCH_LEXER_PEERS_H
