// SPDX-License-Identifier: MIT
// Scan and Finish when the characters held from before the call give many
// batches of results: each batch goes on where the one before stopped
// (pending at a jump, or in the backward pass's window over the held
// characters, or in Finish's settling), and the results are those of the
// plain lexer fed the same characters one at a time.
#include <cstddef>  // std::size_t
#include <string>
#include <utility>  // std::pair
#include <vector>

#include <gtest/gtest.h>

#include "event_sink.h"
#include "plain_lexer.h"
#include "recording_lexer.h"

namespace {

using lexer_test::Log;
using lexer_test::PlainLexer;
using lexer_test::ScriptedLexer;
using Sink = lexer_test::EventSink<ScriptedLexer>;

struct Family {
  const char* name;
  std::vector<std::pair<std::string, int>> (*patterns)(std::size_t length);
  std::string (*held)(std::size_t length);  // fed before the calls: a prefix of the longest pattern
  std::vector<std::string> then;            // Scan calls after it, then Finish
};

std::string Repeat(const std::string& piece, std::size_t length) {
  std::string text;
  while (text.size() < length) text += piece;
  text.resize(length);
  return text;
}

TEST(SimpLexHeldBatchesTest, ScanAndFinishOverManyBatchesOfHeldCharactersMatchThePlainLexer) {
  const Family families[] = {
      // A mismatch's jump uses all the rest: each batch ends pending.
      {"a, a^L b",
       [](std::size_t l) {
         return std::vector<std::pair<std::string, int>>{{"a", 1}, {std::string(l, 'a') + "b", 2}};
       },
       [](std::size_t l) { return std::string(l, 'a'); },
       {"x", "aax", ""}},
      // Jumps that stop short of the held characters' end (at the c): each
      // batch ends idle with the held characters' backward pass ready, and
      // the last one ends pending from among them ("cy").
      {"a, a^L b, a^L c d",
       [](std::size_t l) {
         const std::string run(l, 'a');
         return std::vector<std::pair<std::string, int>>{
             {"a", 1}, {run + "b", 2}, {run + "cd", 3}, {"cyz", 4}};
       },
       [](std::size_t l) { return std::string(l, 'a') + "c"; },
       {"y", "x", "ab"}},
      {"near misses",
       [](std::size_t l) {
         return std::vector<std::pair<std::string, int>>{{Repeat("ab", l) + "c", 1}, {"b", 2}, {"ab", 3}};
       },
       [](std::size_t l) { return Repeat("ab", l); },
       {"a", "abx", "b"}},
      {"prefixes",
       [](std::size_t l) {
         std::vector<std::pair<std::string, int>> patterns;
         for (std::size_t k = 1; k <= 40; ++k)
           patterns.emplace_back(std::string(k, 'a'), static_cast<int>(k));
         patterns.emplace_back(std::string(l, 'a') + "b", 100);
         return patterns;
       },
       [](std::size_t l) { return std::string(l, 'a'); },
       {"", "ax", "a"}},
  };
  for (const Family& family : families) {
    for (const std::size_t l : {std::size_t{300}, std::size_t{1500}, std::size_t{5000}}) {
      for (std::size_t thenCalls = 0; thenCalls <= family.then.size(); ++thenCalls) {
        SCOPED_TRACE(std::string(family.name) + ", L " + std::to_string(l) + ", " +
                     std::to_string(thenCalls) + " Scan calls");
        Log log;
        Log plainLog;
        ScriptedLexer lexer(&log, nullptr, nullptr);
        PlainLexer plain(&plainLog, nullptr, nullptr);
        for (const auto& p : family.patterns(l)) {
          lexer.Add(p.first.c_str(), p.second);
          plain.Add(p.first, p.second);
        }
        const std::string held = family.held(l);
        lexer.Input(held.data(), held.size());
        plain.Input(held.data(), held.size());
        ASSERT_EQ(lexer.Now(), plain.Now());
        for (std::size_t k = 0; k < thenCalls; ++k) {
          const std::string& text = family.then[k];
          ++log.call;
          ++plainLog.call;
          Sink sink(&log, lexer);
          sink.Given(text.data(), text.size());
          lexer.Scan(text.data(), text.size(), sink);
          EXPECT_TRUE(sink.inBounds);
          plain.Input(text.data(), text.size());
          ASSERT_TRUE(log.events == plainLog.events) << "Scan " << k;
          ASSERT_EQ(lexer.Now(), plain.Now()) << "Scan " << k;
        }
        ++log.call;
        ++plainLog.call;
        Sink sink(&log, lexer);
        lexer.Finish(sink);
        EXPECT_TRUE(sink.inBounds);
        plain.Flush();
        ASSERT_TRUE(log.events == plainLog.events) << "Finish";
        ASSERT_EQ(lexer.Now(), plain.Now());
      }
    }
  }
}

}  // namespace
