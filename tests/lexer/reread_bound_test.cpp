// SPDX-License-Identifier: MIT
// How much the buffer form and Scan read again, counted rather than timed.
// This program builds the lexer's sources itself, with the count of the
// characters that the scans read more than once switched on (engine_cache.h,
// TEVRIN_LEXER_COUNT_READS); the library never counts.
#include <algorithm>  // std::min
#include <cstddef>    // std::size_t
#include <cstdint>    // std::uint64_t
#include <string>

#include <gtest/gtest.h>

#include "engine_cache.h"
#include "plain_lexer.h"
#include "worst_cases.h"

namespace {

// Drops what Scan hands it.
struct NullSink {
  void Token(const SimpLex::Pattern&) {}
  void Text(const char*, std::size_t) {}
};

// On the families that make a lexer read characters again and again (at a
// pattern length where reading again from each start position costs
// hundreds of reads per character), fed whole and in pieces that begin with
// held characters: what the buffer form and Scan read again stays within a
// constant factor of the text. The forward engine may read again 16 times
// what it moves past before it hands a window to the backward pass, which
// reads each position of it once and at most the longest pattern's length
// past it; so 20 reads per character and a few windows bound it.
TEST(SimpLexReadAgainTest, TheBufferFormAndScanReadTheTextAgainAConstantNumberOfTimes) {
  const std::size_t l = 300;
  const std::size_t n = 20000;
  for (const lexer_test::WorstCase& worst : lexer_test::WorstCases(l, n)) {
    const std::uint64_t bound = 20 * std::uint64_t{worst.text.size()} + 8 * (4096 + 2 * l);
    for (const std::size_t piece : {worst.text.size(), std::size_t{997}}) {
      for (const bool scan : {false, true}) {
        SCOPED_TRACE(std::string(worst.name) + (scan ? ", Scan" : ", Input") + ", pieces of " +
                     std::to_string(piece));
        lexer_test::Log log(1);
        lexer_test::ScriptedLexer lexer(&log, nullptr, nullptr);
        for (const auto& p : worst.patterns) lexer.Add(p.first.c_str(), p.second);
        NullSink sink;
        const char nul = 0;
        lexer.Scan(&nul, 1, sink);  // builds the engine
        const std::uint64_t before = gTevrinLexerReadAgain;
        for (std::size_t at = 0; at < worst.text.size(); at += piece) {
          const std::size_t length = std::min(piece, worst.text.size() - at);
          if (scan)
            lexer.Scan(worst.text.data() + at, length, sink);
          else
            lexer.Input(worst.text.data() + at, length);
        }
        EXPECT_LE(gTevrinLexerReadAgain - before, bound) << "characters read again for " << worst.text.size();
      }
    }
  }
}

// Held characters that give many batches of results: with "a" and a^L b,
// a^L held settles as L tokens of "a", L / 256 batches. Each batch goes on
// where the one before stopped among the held characters, so Scan and
// Finish read them again a bounded number of times however many batches
// there are, not once more for each batch (which read them 32 times over
// here, L * L / 512 characters).
TEST(SimpLexReadAgainTest, HeldCharactersGivingManyBatchesAreReadAgainAConstantNumberOfTimes) {
  const std::size_t l = 16384;
  const std::string held(l, 'a');
  const std::uint64_t bound = 4 * std::uint64_t{l} + 8 * 4096;
  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "Finish" : "Scan");
    lexer_test::Log log(1);
    lexer_test::ScriptedLexer lexer(&log, nullptr, nullptr);
    lexer.Add("a", 1);
    lexer.Add((held + "b").c_str(), 2);
    lexer.Input(held.data(), held.size());
    NullSink sink;
    const std::uint64_t before = gTevrinLexerReadAgain;
    if (finish)
      lexer.Finish(sink);
    else
      lexer.Scan("x", 1, sink);
    EXPECT_LE(gTevrinLexerReadAgain - before, bound) << "characters read again for " << l << " held";
  }
}

}  // namespace
