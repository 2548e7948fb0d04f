// SPDX-License-Identifier: MIT
// Tests of CallableHandler and MakeHandler: handlers whose work is a lambda
// or another callable, and that behave in the chain as every handler does.
#include <functional>  // std::function
#include <memory>      // std::unique_ptr
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "tevrin/dispatch.h"

using Tevrin33::KXString;

namespace {

// Two data classes of the application, each with its own identity.
class Word final : public RDCData {
 public:
  explicit Word(const char* text, bool defaultContinue = true) : RDCData(defaultContinue), text(text) {}
  static NarrowInstance mIdentity;
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<Word*>(this)) : RDCData::Narrow(id);
  }
  void Mark() { marks += "m"; }

  std::string text;
  std::string marks;  // what the handlers did, in order
};
NarrowInstance Word::mIdentity;

class Number final : public RDCData {
 public:
  explicit Number(int value, bool defaultContinue) : RDCData(defaultContinue), value(value) {}
  static NarrowInstance mIdentity;
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<Number*>(this)) : RDCData::Narrow(id);
  }
  int value;
  int seen = 0;
};
NarrowInstance Number::mIdentity;

// Handlers of one type whatever their work, as a program keeps them in a table.
using WordHandler = CallableHandler<Word, std::function<void(Word&)>>;

// A handler that notes it was reached, whatever the datum.
class Witness : public RDCHandler {
 public:
  Witness(RDCDispatcher* chain, const char* label) : RDCHandler(chain, List::Right) { Activate(label); }
  int calls = 0;

 protected:
  void Process(RDCData*) override { ++calls; }
};

// The labels of the chain's handlers, left to right.
std::string Labels(RDCDispatcher& chain) {
  std::string labels;
  for (ANINode& node : chain) {
    if (RDCHandler* handler = NarrowTo<RDCHandler>(&node)) labels += handler->GetLabel().Access();
  }
  return labels;
}

TEST(CallableHandler, WorksOnItsOwnDataAndLetsOthersPassBy) {
  RDCDispatcher chain;
  WordHandler upper(&chain, List::Right, "u", [](Word& word) { word.marks += "u"; });
  auto count = MakeHandler<Number>(&chain, List::Right, "n", [](Number& number) { ++number.seen; });
  Witness last(&chain, "w");

  Word word("x");
  chain.Process(&word);
  EXPECT_EQ(word.marks, "u");
  EXPECT_EQ(last.calls, 1);

  // A datum whose default stops the pass after each handler still passes by
  // the handlers of other data classes, up to the first one that takes it.
  for (bool defaultContinue : {true, false}) {
    SCOPED_TRACE(defaultContinue ? "default continue" : "default stop");
    Number number(3, defaultContinue);
    const int before = last.calls;
    chain.Process(&number);
    EXPECT_EQ(number.seen, 1) << "upper let the number pass by";
    EXPECT_EQ(last.calls - before, defaultContinue ? 1 : 0);
  }
  EXPECT_EQ(Labels(chain), "unw");
}

TEST(CallableHandler, StopsAPassWithContinueFalse) {
  RDCDispatcher chain;
  auto stop = MakeHandler<Word>(&chain, List::Right, "stop", [](Word& word) {
    if (word.text == "END") word.Continue(false);
  });
  Witness after(&chain, "after");
  Word end("END");
  chain.Process(&end);
  EXPECT_FALSE(end.GetContinue());
  EXPECT_EQ(after.calls, 0);
  Word other("more");
  chain.Process(&other);
  EXPECT_EQ(after.calls, 1);
}

TEST(CallableHandler, TakesAnyCallable) {
  RDCDispatcher chain;
  int total = 0;
  struct Counter {
    int* total;
    void operator()(Number& number) { *total += number.value; }
  };
  // A function object, a mutable lambda keeping its own state, a member
  // function of the data class, and a std::function.
  auto byObject = MakeHandler<Number>(&chain, List::Right, "object", Counter{&total});
  int calls = 0;
  auto byLambda = MakeHandler<Number>(&chain, List::Right, "lambda",
                                      [&calls, mine = 0](Number&) mutable { calls = ++mine; });
  auto byMember = MakeHandler<Word>(&chain, List::Right, "member", &Word::Mark);
  std::function<void(Number&)> stored = [&total](Number& number) { total += 10 * number.value; };
  CallableHandler<Number, std::function<void(Number&)>> byFunction(&chain, List::Right, "function", stored);

  Number two(2, true);
  chain.Process(&two);
  chain.Process(&two);
  EXPECT_EQ(total, 44);
  EXPECT_EQ(calls, 2);
  Word word("w");
  chain.Process(&word);
  EXPECT_EQ(word.marks, "m");
}

TEST(CallableHandler, LabelIsGivenOrRefusedAtConstruction) {
  RDCDispatcher chain;
  WordHandler first(&chain, List::Right, "a", [](Word&) {});
  WordHandler taken(&chain, List::Right, "a", [](Word&) {});
  WordHandler empty(&chain, List::Right, "", [](Word&) {});
  EXPECT_TRUE(first.IsActive());
  EXPECT_FALSE(taken.IsActive()) << "the label is taken in the chain";
  EXPECT_EQ(taken.GetLabel(), "");
  EXPECT_FALSE(empty.IsActive()) << "a chain refuses the empty label";
  EXPECT_EQ(chain.Find("a"), &first);
  // A refused handler can still be labelled later, as any handler.
  EXPECT_TRUE(taken.Activate("b"));

  WordHandler unchained(nullptr, List::Right, "a", [](Word&) {});
  EXPECT_TRUE(unchained.IsActive()) << "a handler in no chain takes any label";
}

TEST(CallableHandler, IsAnOrdinaryHandlerInTheChain) {
  auto chain = std::make_unique<RDCDispatcher>();
  std::string trace;
  auto a = MakeHandler<Word>(chain.get(), List::Right, "a", [&trace](Word&) { trace += "a"; });
  auto b = MakeHandler<Word>(chain.get(), List::Right, "b", [&trace](Word&) { trace += "b"; });
  auto c = MakeHandler<Word>(chain.get(), List::Left, "c", [&trace](Word&) { trace += "c"; });

  // No identity of its own: it narrows as RDCHandler and nothing more.
  using Handler = decltype(a);
  EXPECT_EQ(Handler::GetNarrowInstanceID(), RDCHandler::GetNarrowInstanceID());
  ANINode* const node = &a;
  EXPECT_EQ(NarrowTo<RDCHandler>(node), &a);
  EXPECT_EQ(node->Narrow(RDCHandler::GetNarrowInstanceID()),
            static_cast<void*>(static_cast<RDCHandler*>(&a)));

  Word word("w");
  chain->Process(&word);
  EXPECT_EQ(trace, "cab");
  chain->PlaceAfter("c", "b");
  b.Deactivate();
  trace.clear();
  chain->Process(&word);
  EXPECT_EQ(trace, "ac");
  EXPECT_EQ(Labels(*chain), "abc");

  // Destroying the dispatcher first cuts the handlers loose; destroying them
  // afterwards touches nothing.
  chain.reset();
  EXPECT_TRUE(a.IsActive());
}

}  // namespace
