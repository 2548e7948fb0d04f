// SPDX-License-Identifier: MIT
// chain_fixture.h - handler chains written as text, built on a counting
// factory, and recording handlers for the dispatcher's tests.
//
// A chain is written left to right as space-separated tokens:
//   P    a handler labelled P, active       ~P   labelled P, then deactivated
//   _1   an unlabelled handler named 1       x    a node that is no handler
// A handler token may end in '!' (its Process calls Continue(false)) or '+'
// (Continue(true)). Text() writes the chain back in the same form (without
// the suffixes), so a test compares whole chains in one line.
#ifndef TEVRIN_TESTS_CHAIN_FIXTURE_H
#define TEVRIN_TESTS_CHAIN_FIXTURE_H

#include <functional>  // std::function: what a handler does during a pass
#include <memory>      // std::unique_ptr
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counting_section.h"
#include "tevrin/dispatch.h"

namespace chain_test {

using tevrin_test::CountingFactory;
using tevrin_test::LockLog;

/// A node of another kind, following the narrowing protocol with its own
/// identity.
class Marker : public ANINode {
 public:
  Marker(ANIList* list, List::Side side, char name) : ANINode(list, side), name(name) {}
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<Marker*>(this)) : ANINode::Narrow(id);
  }
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  static NarrowInstance mIdentity;
  const char name;
};

/// A handler that appends its name to `trace` when a pass reaches it, then
/// runs `action` (if set).
class TestHandler : public RDCHandler {
 public:
  TestHandler(RDCDispatcher* dispatcher, List::Side side, std::string* trace = nullptr, char name = '?')
      : RDCHandler(dispatcher, side), trace(trace), name(name) {}

  /// The label, or '_' and the name while it has none.
  std::string Name() const {
    return mLabel.Length() != 0 ? std::string(mLabel.Access()) : std::string("_") + name;
  }
  /// Whether the handler is in a chain (its node still has its list).
  bool IsLinked() const { return mList != nullptr; }

  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<TestHandler*>(this))
                                       : RDCHandler::Narrow(id);
  }
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  static NarrowInstance mIdentity;

  std::function<void(RDCData*)> action;
  std::string* trace;
  const char name;

 protected:
  void Process(RDCData* data) override {
    // Appended in place: a temporary string (" " + Name()) may allocate, which
    // the allocation-free walk tests would count.
    if (trace != nullptr) {
      if (!trace->empty()) *trace += ' ';
      *trace += Name();
    }
    if (action) action(data);
  }
};

/// A dispatcher built with a counting factory, and the nodes built on it from
/// a chain text. Nodes are destroyed before the dispatcher.
struct Chain {
  explicit Chain(const std::string& text = "") { Add(text); }

  /// Appends the nodes of `text` at the right end.
  void Add(const std::string& text);
  /// A new handler at the `side` end, given `label` when that is non-empty.
  TestHandler& Make(List::Side side, const std::string& label, char name = '?');
  /// The chain as text, left to right.
  std::string Text();
  /// The handler whose Name() is `name`; fails the test when there is none.
  TestHandler& operator[](const std::string& name);
  /// Destroys the node called `name` (a handler's Name() or a marker's letter).
  void Destroy(const std::string& name);

  CountingFactory factory;
  std::unique_ptr<RDCDispatcher> dispatcher = std::make_unique<RDCDispatcher>(&factory);
  std::vector<std::unique_ptr<ANINode>> nodes;
  std::string trace;  ///< names of the handlers a pass reached, in order
};

/// The node's name in chain text; "h" for another kind of handler, "?" for
/// another kind of node.
std::string NodeName(ANINode* node);

}  // namespace chain_test

#endif  // TEVRIN_TESTS_CHAIN_FIXTURE_H
