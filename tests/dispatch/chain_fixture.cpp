// SPDX-License-Identifier: MIT
// chain_fixture.cpp - building chains from text and writing them back.
#include "chain_fixture.h"

#include <cctype>   // std::islower
#include <sstream>  // splitting chain text into tokens

namespace chain_test {

// Turns chain text into live nodes and live chains back into text, so that a test can compare a
// whole chain as one string. Add splits the text on whitespace and builds one node per token,
// leaving the handlers to Make; both link the node into the dispatcher and keep its ownership in
// nodes, whose order is that of construction and not of the chain. NodeName gives the text of one
// node, and Text and Destroy both rely on it.
NarrowInstance Marker::mIdentity;
NarrowInstance TestHandler::mIdentity;

void Chain::Add(const std::string& text) {
  std::istringstream tokens(text);
  std::string token;
  while (tokens >> token) {
    if (token.size() == 1 && std::islower(static_cast<unsigned char>(token[0]))) {
      nodes.push_back(std::make_unique<Marker>(dispatcher.get(), List::Right, token[0]));
      continue;
    }
    // Read before the token is trimmed, because the action can be set only once the handler
    // exists. For "~B+" the '+' is cut first, then the '~', which leaves the label B.
    const char suffix = token.back();
    if (suffix == '!' || suffix == '+') token.pop_back();
    const bool inactive = token[0] == '~';
    if (inactive) token.erase(0, 1);
    const bool unlabelled = token[0] == '_';
    TestHandler& handler = Make(List::Right, unlabelled ? std::string() : token,
                                unlabelled && token.size() > 1 ? token[1] : '?');
    // Comes after Make has activated the handler, so that it keeps its label while inactive.
    if (inactive) handler.Deactivate();
    if (suffix == '!' || suffix == '+') {
      const bool go = suffix == '+';
      handler.action = [go](RDCData* data) { data->Continue(go); };
    }
  }
}

TestHandler& Chain::Make(List::Side side, const std::string& label, char name) {
  nodes.push_back(std::make_unique<TestHandler>(dispatcher.get(), side, &trace, name));
  auto& handler = static_cast<TestHandler&>(*nodes.back());
  if (!label.empty()) {
    EXPECT_TRUE(handler.Activate(label.c_str())) << label;
  }
  return handler;
}

std::string NodeName(ANINode* node) {
  if (auto* handler = static_cast<TestHandler*>(node->Narrow(TestHandler::GetNarrowInstanceID()))) {
    const bool marked = !handler->IsActive() && handler->GetLabel().Length() != 0;  // "_1" is inactive anyway
    return (marked ? "~" : "") + handler->Name();
  }
  if (node->Narrow(RDCHandler::GetNarrowInstanceID()) != nullptr) return "h";
  if (auto* marker = static_cast<Marker*>(node->Narrow(Marker::GetNarrowInstanceID()))) {
    return std::string(1, marker->name);
  }
  return "?";
}

std::string Chain::Text() {
  std::string text;
  ANIList::Iterator walk(dispatcher.get(), List::Right);
  while (walk++) text += (text.empty() ? "" : " ") + NodeName(walk.operator->());
  return text;
}

TestHandler& Chain::operator[](const std::string& name) {
  for (auto& node : nodes) {
    auto* handler = static_cast<TestHandler*>(node->Narrow(TestHandler::GetNarrowInstanceID()));
    if (handler != nullptr && handler->Name() == name) return *handler;
  }
  ADD_FAILURE() << "no handler " << name;
  // Static so that the returned reference stays valid; the failure above does not end the test.
  static TestHandler none(nullptr, List::Right);
  return none;
}

void Chain::Destroy(const std::string& name) {
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    std::string own = NodeName(it->get());
    if (own[0] == '~') own.erase(0, 1);
    if (own == name) {
      nodes.erase(it);
      return;
    }
  }
  ADD_FAILURE() << "no node " << name;
}

}  // namespace chain_test
