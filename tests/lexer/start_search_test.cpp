// SPDX-License-Identifier: MIT
// The search, from idle, for where a pattern may begin, in each of its
// ways: the three bytes that begin every pattern, one pair of bytes, a few
// pairs (one-character patterns among them), a few first bytes, the table.
// Scan against the model with matches and near matches at every offset
// from the start of a call's text and from its end, where the vector
// search hands over to the byte-by-byte one. The same file runs in the
// portable build of the lexer's sources, which has the latter alone.
#include <algorithm>  // std::min
#include <cstddef>    // std::size_t
#include <random>
#include <string>
#include <utility>  // std::pair
#include <vector>

#include <gtest/gtest.h>

#include "event_sink.h"
#include "plain_lexer.h"
#include "recording_lexer.h"
#include "string_probe.h"

namespace {

using lexer_test::EventSink;
using lexer_test::Log;
using lexer_test::PlainLexer;
using lexer_test::ScriptedLexer;

struct SearchCase {
  const char* name;
  std::vector<std::string> patterns;
  std::string filler;  // the bytes around the matches: near misses among them
};

// Each way of the search, and the sets at the edges between two ways.
const std::vector<SearchCase>& Cases() {
  static const std::vector<SearchCase> cases = {
      {"one pattern: its first three bytes", {"the"}, "thhex "},
      {"three shared bytes, longer patterns", {"then", "theory"}, "thenory "},
      {"high bytes", {"\xe9t\xe9"}, "\xe9t\xff "},
      {"one pair that is a pattern", {"th"}, "tth "},
      {"one pair, two third bytes", {"the", "tha"}, "thae "},
      {"one pair that is a pattern and a prefix", {"th", "the"}, "thex "},
      {"one one-character pattern", {"t"}, "tx "},
      {"a few pairs and a one-character pattern", {"ab", "cd", "e"}, "abcdex"},
      {"four pairs", {"ab", "ac", "db", "dc"}, "abcd "},
      {"five pairs from one first byte", {"ab", "ac", "ad", "ae", "af"}, "abcdefg"},
      {"five first bytes", {"a", "b", "c", "d", "e"}, "abcdefx"},
      {"only a pattern that begins with NUL", {std::string("\0a", 2)}, std::string("\0ax", 3)},
  };
  return cases;
}

// Scans `text` in pieces of `piece` characters (all of it at once when 0),
// then finishes; checks the events, by call, and the state after each call
// against the model's.
testing::AssertionResult ScanMatchesTheModel(const SearchCase& c, const std::string& text,
                                             std::size_t piece) {
  Log log(1u << 14);
  Log plainLog(1u << 14);
  ScriptedLexer lexer(&log, nullptr, nullptr);
  PlainLexer plain(&plainLog, nullptr, nullptr);
  for (std::size_t i = 0; i < c.patterns.size(); ++i) {
    lexer.Add(tevrin_test::WithBytes(c.patterns[i]), static_cast<int>(i) + 1);
    plain.Add(c.patterns[i], static_cast<int>(i) + 1);
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = piece == 0 ? text.size() : std::min(piece, text.size() - at);
    ++log.call;
    ++plainLog.call;
    EventSink<ScriptedLexer> sink(&log, lexer);
    lexer.Scan(text.data() + at, length, sink);
    plain.Input(text.data() + at, length);
    if (lexer.Now() != plain.Now()) return testing::AssertionFailure() << "the states differ after " << at;
    at += length;
  }
  ++log.call;
  ++plainLog.call;
  EventSink<ScriptedLexer> sink(&log, lexer);
  lexer.Finish(sink);
  plain.Flush();
  if (log.events != plainLog.events) return testing::AssertionFailure() << "the events differ";
  if (lexer.Now() != plain.Now()) return testing::AssertionFailure() << "the states differ";
  return testing::AssertionSuccess();
}

TEST(SimpLexStartSearchTest, FindsEveryMatchAtEveryOffsetAsTheModel) {
  for (const SearchCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // One pattern at each offset in texts of each length around the
    // vector search's blocks (16 and 32 positions, and the bytes it reads
    // past them), the rest of the text the filler's first byte.
    for (const std::string& pattern : c.patterns) {
      for (std::size_t length = pattern.size(); length <= 72; ++length) {
        for (std::size_t at = 0; at + pattern.size() <= length; ++at) {
          std::string text(length, c.filler[0]);
          text.replace(at, pattern.size(), pattern);
          ASSERT_TRUE(ScanMatchesTheModel(c, text, 0)) << "pattern at " << at << " of " << length;
        }
      }
    }
    // Random texts of the filler and the patterns, whole and in pieces.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
      std::string text;
      const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 120)(random);
      while (text.size() < length) {
        if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
          text += c.patterns[std::uniform_int_distribution<std::size_t>(0, c.patterns.size() - 1)(random)];
        else
          text += c.filler[std::uniform_int_distribution<std::size_t>(0, c.filler.size() - 1)(random)];
      }
      const std::size_t piece = std::uniform_int_distribution<std::size_t>(0, 40)(random);
      ASSERT_TRUE(ScanMatchesTheModel(c, text, piece)) << "round " << round << ", pieces of " << piece;
    }
  }
}

}  // namespace
