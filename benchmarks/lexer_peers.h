// lexer_peers.h - the sink every lexer benchmark folds its items into, the
// scanners generated from the keyword lists and the aho-corasick peer.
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

// Scanners generated at build time from corpus/keywords-<n>.txt (see
// make_lexer_peers.cmake), each over the whole of `text`. Defined only when
// the generator was found: TEVRIN_BENCH_HAVE_FLEX, TEVRIN_BENCH_HAVE_RE2C.
Stream FlexScan1(const char* text, std::size_t length);
Stream FlexScan100(const char* text, std::size_t length);
Stream FlexScan1000(const char* text, std::size_t length);
Stream Re2cScan1(const char* text, std::size_t length);
Stream Re2cScan100(const char* text, std::size_t length);
Stream Re2cScan1000(const char* text, std::size_t length);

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
// The heap the crate counts for the automaton, in bytes.
std::size_t tevrin_aho_corasick_heap_bytes(const TevrinAhoCorasick* peer);
void tevrin_aho_corasick_free(TevrinAhoCorasick* peer);
}

#endif  // TEVRIN_BENCH_LEXER_PEERS_H
