// SPDX-License-Identifier: MIT
// model_check.h - one stream of calls run on SimpLex and on the step-by-step
// model, compared output by output, for the tests that pin a path of the
// engine down with a table of cases.
//
// A case is a pattern list (in the order added) and a few steps: inputs,
// changes of the list as a derived class makes them, written states. The
// inputs reach the lexer character by character, as buffers, or through
// Scan (Finish in place of the closing Flush); Output overrides may call
// back by a fixed script, which the model follows too.
#ifndef TEVRIN_TESTS_MODEL_CHECK_H
#define TEVRIN_TESTS_MODEL_CHECK_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t
#include <map>
#include <memory>     // std::unique_ptr
#include <stdexcept>  // std::length_error
#include <string>
#include <utility>  // std::pair
#include <vector>

#include <gtest/gtest.h>

#include "event_sink.h"
#include "plain_lexer.h"
#include "recording_lexer.h"

namespace lexer_test {

using PatternList = std::vector<std::pair<std::string, int>>;

// How the inputs of a case reach the lexer.
enum class Form { kPerChar, kBuffer, kScan };

inline const char* FormName(Form form) {
  return form == Form::kPerChar ? "per character" : form == Form::kBuffer ? "buffer" : "Scan";
}

// One step of a case. The model takes each step as the lexer does.
struct Step {
  enum Kind { kInput, kFlush, kSwap, kWrite };
  Kind kind;
  std::string text;     // kInput
  unsigned int first;   // kSwap: the records swapped (announced); kWrite: the index
  unsigned int second;  // kWrite: mMatched
};
inline Step In(std::string text) { return Step{Step::kInput, std::move(text), 0, 0}; }
inline Step End() { return Step{Step::kFlush, {}, 0, 0}; }
inline Step SwapRecords(unsigned int i, unsigned int j) { return Step{Step::kSwap, {}, i, j}; }
inline Step WriteState(unsigned int index, unsigned int matched) {
  return Step{Step::kWrite, {}, index, matched};
}

// The same call back at the same output numbers, for both lexers.
class FixedScript : public ActionSource {
 public:
  FixedScript() = default;
  explicit FixedScript(std::map<std::uint64_t, Action> actions) : mActions(std::move(actions)) {}
  Action At(std::uint64_t n) const override {
    const auto found = mActions.find(n);
    return found == mActions.end() ? Action{} : found->second;
  }

 private:
  std::map<std::uint64_t, Action> mActions;
};

inline Action AddAction(const std::string& text, int token) {
  Action action;
  action.kind = Action::kAddPattern;
  // A longer text would be cut short while its length stood.
  if (text.size() > sizeof action.text) throw std::length_error("an action's text is longer than it holds");
  action.length = static_cast<unsigned int>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) action.text[i] = text[i];
  action.token = token;
  return action;
}
inline Action KindAction(Action::Kind kind, const std::string& text = std::string()) {
  Action action = AddAction(text, 0);
  action.kind = kind;
  return action;
}

// A lexer and the model side by side, with their logs.
class ModelPair {
 public:
  explicit ModelPair(const PatternList& patterns, const ActionSource* script = nullptr)
      : mLog(1u << 16), mPlainLog(1u << 16) {
    mLexer.reset(new ScriptedLexer(&mLog, script, nullptr));
    mPlain.reset(new PlainLexer(&mPlainLog, script, nullptr));
    for (const auto& p : patterns) {
      mLexer->Add(tevrin_test::WithBytes(p.first), p.second);
      mPlain->Add(p.first, p.second);
    }
  }

  // Takes one step on both; kFlush and the inputs count as calls of the logs
  // (per character: one call each).
  void Take(const Step& step, Form form) {
    switch (step.kind) {
      case Step::kInput:
        Input(step.text.data(), step.text.size(), form);
        return;
      case Step::kFlush:
        NextCall();
        if (form == Form::kScan) {
          EventSink<ScriptedLexer> sink(&mLog, *mLexer);
          mLexer->Finish(sink);
        } else {
          mLexer->Flush();
        }
        mPlain->Flush();
        return;
      case Step::kSwap:
        mLexer->Change(ListChange{step.first, step.second}, {});
        mPlain->Change(ListChange{step.first, step.second}, {});
        return;
      case Step::kWrite:
        mLexer->Write({step.first, step.second});
        mPlain->Write({step.first, step.second});
        return;
    }
  }

  // Feeds `length` characters at `text` to both.
  void Input(const char* text, std::size_t length, Form form) {
    if (form == Form::kPerChar) {
      for (std::size_t i = 0; i < length; ++i) {
        NextCall();
        mLexer->Input(text[i]);
        mPlain->Input(text[i]);
      }
      return;
    }
    NextCall();
    if (form == Form::kScan) {
      EventSink<ScriptedLexer> sink(&mLog, *mLexer);
      mLexer->Scan(text, length, sink);
    } else {
      mLexer->Input(text, length);
    }
    mPlain->Input(text, length);
  }

  // Whether both gave the same outputs, in the same calls with the same
  // states seen, and hold the same state.
  testing::AssertionResult Agree() const {
    std::size_t i = 0;
    const std::vector<Event>& got = mLog.events;
    const std::vector<Event>& want = mPlainLog.events;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    if (i < got.size() || i < want.size()) {
      const auto show = [](const std::vector<Event>& events, std::size_t at) {
        if (at >= events.size()) return std::string("none");
        const Event& e = events[at];
        return (e.isToken ? "<" + std::to_string(e.value) + ">" : "'" + std::string(1, char(e.value)) + "'") +
               " in call " + std::to_string(e.call) + " at (" + std::to_string(e.index) + "," +
               std::to_string(e.matched) + ")";
      };
      return testing::AssertionFailure() << "output #" << i << " of " << got.size() << ": " << show(got, i)
                                         << ", the model's (of " << want.size() << "): " << show(want, i);
    }
    if (mLexer->Now() != mPlain->Now())
      return testing::AssertionFailure()
             << "state (" << mLexer->Now().first << "," << mLexer->Now().second << "), the model's ("
             << mPlain->Now().first << "," << mPlain->Now().second << ")";
    return testing::AssertionSuccess();
  }

  // What a kAssign action assigns from: a lexer (and its model) with
  // `patterns`, fed `input`.
  void SetOther(const PatternList& patterns, const std::string& input) {
    mOtherLexer.reset(new ScriptedLexer(&mOtherLog, nullptr, nullptr));
    mOtherPlain.reset(new PlainLexer(&mOtherLog, nullptr, nullptr));
    for (const auto& p : patterns) {
      mOtherLexer->Add(tevrin_test::WithBytes(p.first), p.second);
      mOtherPlain->Add(p.first, p.second);
    }
    mOtherLexer->Input(input.data(), input.size());
    mOtherPlain->Input(input.data(), input.size());
    mLexer->SetOther(mOtherLexer.get());
    mPlain->SetOther(mOtherPlain.get());
  }

  ScriptedLexer& Lexer() { return *mLexer; }
  PlainLexer& Plain() { return *mPlain; }
  const Log& LexerLog() const { return mLog; }

 private:
  void NextCall() {
    ++mLog.call;
    ++mPlainLog.call;
  }

  Log mLog;
  Log mPlainLog;
  std::unique_ptr<ScriptedLexer> mLexer;
  std::unique_ptr<PlainLexer> mPlain;
  Log mOtherLog;
  std::unique_ptr<ScriptedLexer> mOtherLexer;
  std::unique_ptr<PlainLexer> mOtherPlain;
};

// Runs `steps` and a closing Flush (Finish for Scan) on a fresh pair.
inline testing::AssertionResult MatchesModel(const PatternList& patterns, const std::vector<Step>& steps,
                                             Form form, const ActionSource* script = nullptr) {
  ModelPair pair(patterns, script);
  for (const Step& step : steps) {
    pair.Take(step, form);
    if (testing::AssertionResult agree = pair.Agree(); !agree) return agree;
  }
  pair.Take(End(), form);
  return pair.Agree();
}

}  // namespace lexer_test

#endif  // TEVRIN_TESTS_MODEL_CHECK_H
