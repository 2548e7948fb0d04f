// SPDX-License-Identifier: MIT
// Expressions on lists and nodes that must not compile, and results that must
// not be dropped, each behind its own macro; tests/lists/CMakeLists.txt
// compiles each case alone and expects the error to say why.
#include "tevrin/lists.h"

namespace {

// A node class that follows the protocol.
class Timer : public ANINode {
  TEVRIN_NARROWING_IDENTITY(Timer, ANINode);

 public:
  Timer() : ANINode(nullptr, List::Right) {}
};

// A class without an identity of its own: it would narrow as Timer.
class RepeatingTimer : public Timer {};

// Another class below ANINode, beside Timer.
class Marker : public ANINode {
  TEVRIN_NARROWING_IDENTITY(Marker, ANINode);

 public:
  Marker() : ANINode(nullptr, List::Right) {}
};

// A class whose non-static GetNarrowInstanceID hides the static one.
class HiddenIdentity : public ANINode {
 public:
  HiddenIdentity() : ANINode(nullptr, List::Right) {}
  int GetNarrowInstanceID() const { return 0; }
  void* Narrow(int id) const override { return ANINode::Narrow(id); }
};

// An application's own root of the protocol, and a class of it without identity.
struct Shape {
  virtual ~Shape() = default;
  virtual void* Narrow(int) const { return nullptr; }
};
struct Circle : Shape {};

struct Unrelated {
  static int GetNarrowInstanceID() { return 0; }
  void* Narrow(int) const { return nullptr; }
};

#if defined(MACRO_NAMES_ANOTHER_CLASS)
class Misnamed : public ANINode {
  TEVRIN_NARROWING_IDENTITY(Timer, ANINode);

 public:
  Misnamed() : ANINode(nullptr, List::Right) {}
};
const void* gAnswer = Misnamed().Narrow(0);
#elif defined(MACRO_BASE_NOT_A_BASE)
class Misplaced : public Shape {
  TEVRIN_NARROWING_IDENTITY(Misplaced, Circle);
};
const void* gAnswer = Misplaced().Narrow(0);
#endif

}  // namespace

[[maybe_unused]] void Refused(ANIList& nodes, ANINode* node, Timer* timer, Shape* shape,
                              Unrelated* unrelated) {
#if defined(ANILIST_ERASE)
  nodes.Erase(nodes.begin());
#elif defined(ANILIST_ERASE_END)
  nodes.Erase(nodes.end());
#elif defined(NARROW_TO_A_CLASS_WITHOUT_ITS_OWN_IDENTITY)
  (void)NarrowTo<RepeatingTimer>(node);
#elif defined(NARROW_TO_A_SIBLING)
  (void)NarrowTo<Marker>(timer);
#elif defined(NARROW_UP)
  (void)NarrowTo<ANINode>(timer);
#elif defined(NARROW_TO_AN_UNRELATED_CLASS)
  (void)NarrowTo<Unrelated>(node);
#elif defined(NARROW_TO_A_HIDDEN_IDENTITY)
  (void)NarrowTo<HiddenIdentity>(node);
#elif defined(NARROW_TO_A_CLASS_WITHOUT_IDENTITY)
  (void)NarrowTo<Circle>(shape);
#elif defined(NARROW_FROM_A_CLASS_WITHOUT_NARROW)
  int number = 0;
  (void)NarrowTo<Timer>(&number);
// Results that must not be dropped (-Werror makes the warning an error).
#elif defined(DROP_NARROW_TO)
  NarrowTo<Timer>(node);
#elif defined(DROP_GET_NEXT)
  nodes.GetNext(List::Right, nullptr);
#elif defined(DROP_EMPTY)
  nodes.empty();
#endif
  (void)nodes;
  (void)node;
  (void)timer;
  (void)shape;
  (void)unrelated;
}
