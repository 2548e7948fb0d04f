// SPDX-License-Identifier: MIT
// The matching engine's lifetime: an engine that a call still runs on when
// an Output override replaces it is freed once that call lets go of it, and
// an assignment that fails part-way leaves the lexer unchanged or idle.
#include <cstddef>  // std::size_t
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "model_check.h"
#include "worst_cases.h"

namespace {

using lexer_test::AddAction;
using lexer_test::End;
using lexer_test::FixedScript;
using lexer_test::Form;
using lexer_test::FormName;
using lexer_test::In;
using lexer_test::ModelPair;
using lexer_test::PatternList;
using lexer_test::State;
using lexer_test::Step;
using lexer_test::Times;

// The backward pass (over a buffer, or Flush's over the held characters)
// keeps its engine alive across its outputs; an override that adds a
// pattern there makes the lexer build another and let go of that one.
TEST(SimpLexEngineLifetimeTest, AnEngineReplacedDuringTheBackwardPassIsFreedAfterIt) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const PatternList patterns = {{Times("xy", 60) + "z", 1}, {"y", 2}};
  struct Case {
    const char* name;
    std::vector<Step> steps;  // a closing Flush follows
    std::uint64_t output;     // the output whose override adds a pattern
  };
  const Case cases[] = {
      {"a buffer read again", {In(Times("xy", 100) + "q")}, 6},
      {"Flush settling held characters", {In(Times("xy", 60))}, 6},
      {"a buffer's held characters", {In(Times("xy", 60)), In("q")}, 6},
  };
  for (const Case& c : cases) {
    for (const Form form : {Form::kBuffer, Form::kPerChar}) {
      SCOPED_TRACE(std::string(c.name) + ", " + FormName(form));
      const FixedScript script({{c.output, AddAction("yx", 3)}});
      const std::size_t live = tevrin_test::LiveAllocations();
      {
        ModelPair pair(patterns, &script);
        for (const Step& step : c.steps) pair.Take(step, form);
        pair.Take(End(), form);
        EXPECT_TRUE(pair.Agree());
      }
      EXPECT_EQ(tevrin_test::LiveAllocations(), live) << "every engine freed with the lexer";
    }
  }
}

// Assignment deletes the old records before it copies the new ones: a
// failure after that leaves the lexer idle, never holding its old index.
TEST(SimpLexEngineLifetimeTest, AFailedAssignmentLeavesTheLexerUnchangedOrIdle) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  lexer_test::Log log;
  lexer_test::ScriptedLexer other(&log, nullptr, nullptr);
  other.Add("pq", 7);
  other.Add("r", 8);
  other.Add("stu", 9);
  other.Input('q');  // builds its engine, which the assignment copies
  tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& point) {
    lexer_test::ScriptedLexer lexer(&log, nullptr, nullptr);
    lexer.Add("abcd", 1);
    lexer.Add("xyz", 2);
    lexer.Input('x');
    lexer.Input('y');
    const State pending(1, 2);
    ASSERT_EQ(lexer.Now(), pending);
    point.Run([&] { lexer = other; });
    if (!point.Failed()) {
      EXPECT_EQ(lexer.Now(), State(0, 0));
      return;
    }
    if (lexer.PatternCount() == 2 && lexer.PatternAt(1).mText == "xyz")
      EXPECT_EQ(lexer.Now(), pending) << "unchanged, failing allocation " << point.K();
    else
      EXPECT_EQ(lexer.Now(), State(0, 0)) << "idle, failing allocation " << point.K();
  });
}

}  // namespace
