// SPDX-License-Identifier: MIT
// Tests of NarrowTo on data and handlers, and of walking a dispatcher's chain
// with range-for.
#include <string>
#include <type_traits>
#include <utility>  // std::declval

#include <gtest/gtest.h>

#include "tevrin/dispatch.h"

namespace {

// Checks that NarrowTo finds an object's class by asking its Narrow method, at compile time and on
// live objects, and that range-for walks a dispatcher's chain in order. Line and Named spell out
// the identity by hand: a static NarrowInstance supplies the id, and Narrow compares the asked id
// with it before passing the question to the base. The chain test then uses NarrowTo to tell
// handlers from other nodes.
class Line final : public RDCData {
 public:
  Line() : RDCData(true) {}
  static NarrowInstance mIdentity;
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  void* Narrow(int id) const override {
    // An id that is not Line's goes on to the base, so a Line still answers as RDCData; the void
    // pointer is made from a Line*, so it may be cast back to exactly that type.
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<Line*>(this)) : RDCData::Narrow(id);
  }
};
NarrowInstance Line::mIdentity;

class Named : public RDCHandler {
 public:
  Named(RDCDispatcher* chain, const char* label) : RDCHandler(chain, List::Right) { Activate(label); }
  static NarrowInstance mIdentity;
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<Named*>(this))
                                       : RDCHandler::Narrow(id);
  }
};
NarrowInstance Named::mIdentity;

template <class T, class P, class = void>
struct Narrows : std::false_type {};
// Chosen when the call is well formed by its declaration; an error inside NarrowTo's body would
// stop the build instead of giving false.
template <class T, class P>
struct Narrows<T, P, std::void_t<decltype(NarrowTo<T>(std::declval<P>()))>> : std::true_type {};

// Narrowing across the two hierarchies (a datum to a handler, a node to a
// datum) is a compile error that says so: the dispatch_refused tests.
static_assert(Narrows<Line, RDCData*>::value, "a datum to its class");
static_assert(Narrows<RDCHandler, ANINode*>::value, "a node to a handler");
static_assert(Narrows<Named, RDCHandler*>::value, "a handler to its class");
// Narrow is const yet yields a mutable pointer, so the const has to come back through NarrowTo's
// return type.
static_assert(std::is_same<decltype(NarrowTo<Line>(std::declval<const RDCData*>())), const Line*>::value,
              "const form");

TEST(DispatchNarrowTo, DataAndHandlersNarrowAsTheirNarrowAnswers) {
  Line line;
  RDCData plain(true);
  RDCData* const data = &line;
  EXPECT_EQ(NarrowTo<Line>(data), &line);
  EXPECT_EQ(NarrowTo<Line>(&plain), nullptr);
  EXPECT_EQ(NarrowTo<RDCData>(&plain), &plain);
  const RDCData* const constData = &line;
  EXPECT_EQ(NarrowTo<Line>(constData), &line);
  EXPECT_EQ(NarrowTo<Line>(static_cast<RDCData*>(nullptr)), nullptr);

  Named named(nullptr, "n");
  RDCHandler bare(nullptr, List::Right);
  RDCHandler* const handler = &named;
  EXPECT_EQ(NarrowTo<Named>(handler), &named);
  EXPECT_EQ(NarrowTo<Named>(&bare), nullptr);
  EXPECT_EQ(NarrowTo<RDCHandler>(static_cast<ANINode*>(&bare)), &bare);
}

// A node of another kind in the chain.
class Marker : public ANINode {
 public:
  explicit Marker(ANIList* list) : ANINode(list, List::Right) {}
};

TEST(DispatchNarrowTo, RangeForWalksEveryNodeOfTheChain) {
  RDCDispatcher chain;
  Named a(&chain, "a");
  Marker marker(&chain);
  Named b(&chain, "b");
  // Deactivating does not unlink: b is still walked, and gives "b(off)".
  b.Deactivate();
  std::string text;
  for (ANINode& node : chain) {
    const RDCHandler* handler = NarrowTo<RDCHandler>(&node);
    text += handler == nullptr ? std::string("x") : std::string(handler->GetLabel().View());
    if (handler != nullptr && !handler->IsActive()) text += "(off)";
  }
  EXPECT_EQ(text, "axb(off)");

  const RDCDispatcher& constant = chain;
  int handlers = 0;
  // The comparison adds 0 or 1, so a, marker and b give 1 + 0 + 1.
  for (const ANINode& node : constant) handlers += NarrowTo<RDCHandler>(&node) != nullptr;
  EXPECT_EQ(handlers, 2);
}

}  // namespace
