// Tests of NarrowTo on nodes: what it accepts at compile time, and that it
// answers as the narrowing protocol does, multiple inheritance included.
#include <type_traits>
#include <utility>  // std::declval

#include <gtest/gtest.h>

#include "tevrin/lists.h"

namespace {

// A node class that follows the protocol.
class Timer : public ANINode {
 public:
  explicit Timer(ANIList* list) : ANINode(list, List::Right) {}
  static NarrowInstance mIdentity;
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<Timer*>(this)) : ANINode::Narrow(id);
  }
};
NarrowInstance Timer::mIdentity;

// A timer class without an identity of its own: it narrows as Timer.
class RepeatingTimer : public Timer {
 public:
  using Timer::Timer;
};

// A polymorphic base placed before ANINode, so that the node part does not
// start at the object's address.
struct Mixin {
  virtual ~Mixin() = default;
  int payload = 7;
};
class MixedNode : public Mixin, public ANINode {
 public:
  explicit MixedNode(ANIList* list) : ANINode(list, List::Right) {}
  static NarrowInstance mIdentity;
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<MixedNode*>(this))
                                       : ANINode::Narrow(id);
  }
};
NarrowInstance MixedNode::mIdentity;

// The same shape without an identity of its own: narrowing it by ANINode's
// identity must still give the object's own address, not the node part's.
class MixedWithoutIdentity : public Mixin, public ANINode {
 public:
  MixedWithoutIdentity() : ANINode(nullptr, List::Right) {}
};

// A class whose non-static GetNarrowInstanceID hides the static one it inherits.
class HiddenIdentity : public ANINode {
 public:
  HiddenIdentity() : ANINode(nullptr, List::Right) {}
  int GetNarrowInstanceID() const { return 0; }
};

// An application's own root of the protocol, and a class of it without identity.
struct Shape {
  virtual ~Shape() = default;
  virtual void* Narrow(int) const { return nullptr; }
};
struct Circle : Shape {};

struct Unrelated {
  static int GetNarrowInstanceID() { return 0; }
};

// Detection of whether NarrowTo<T> accepts an argument of type P.
template <class T, class P, class = void>
struct Narrows : std::false_type {};
template <class T, class P>
struct Narrows<T, P, std::void_t<decltype(NarrowTo<T>(std::declval<P>()))>> : std::true_type {};

static_assert(Narrows<Timer, ANINode*>::value, "down from the root");
static_assert(Narrows<RepeatingTimer, Timer*>::value, "down from an application class");
static_assert(Narrows<ANINode, ANINode*>::value, "to the argument's own class");
static_assert(Narrows<Timer, const ANINode*>::value, "const form");
static_assert(!Narrows<Timer, RepeatingTimer*>::value, "T must derive from the argument's class");
static_assert(!Narrows<MixedNode, Timer*>::value, "a sibling class is no narrowing");
static_assert(!Narrows<Unrelated, ANINode*>::value, "outside the hierarchy");
static_assert(!Narrows<HiddenIdentity, ANINode*>::value, "needs a static GetNarrowInstanceID");
static_assert(!Narrows<Circle, Shape*>::value, "a class without GetNarrowInstanceID");
static_assert(!Narrows<Timer, ANINode>::value, "takes a pointer");
static_assert(std::is_same<decltype(NarrowTo<Timer>(std::declval<ANINode*>())), Timer*>::value, "T*");
static_assert(std::is_same<decltype(NarrowTo<Timer>(std::declval<const ANINode*>())), const Timer*>::value,
              "const T* from a const node");

TEST(NarrowTo, AnswersAsTheProtocolDoes) {
  ANIList list;
  Timer timer(&list);
  ANINode plain(&list, List::Right);
  ANINode* const timerNode = &timer;

  EXPECT_EQ(NarrowTo<Timer>(timerNode), &timer);
  EXPECT_EQ(NarrowTo<Timer>(timerNode), static_cast<Timer*>(timerNode->Narrow(Timer::GetNarrowInstanceID())));
  EXPECT_EQ(NarrowTo<Timer>(&plain), nullptr);
  EXPECT_EQ(NarrowTo<ANINode>(&plain), &plain);
  EXPECT_EQ(NarrowTo<Timer>(static_cast<ANINode*>(nullptr)), nullptr) << "null narrows to null";

  const ANINode* const constNode = &timer;
  EXPECT_EQ(NarrowTo<Timer>(constNode), &timer);

  // Found among the nodes of a list with range-for.
  int timers = 0;
  for (ANINode& node : list) timers += NarrowTo<Timer>(&node) != nullptr;
  EXPECT_EQ(timers, 1);
}

TEST(NarrowTo, GivesTheObjectsAddressUnderMultipleInheritance) {
  MixedNode mixed(nullptr);
  ANINode* const node = &mixed;
  ASSERT_NE(static_cast<void*>(node), static_cast<void*>(&mixed)) << "the node part is not at the start";
  EXPECT_EQ(NarrowTo<MixedNode>(node), &mixed);
  EXPECT_EQ(NarrowTo<MixedNode>(node)->payload, 7);

  // Narrow answers ANINode's identity with the node part's address; the
  // conversion down to T* is still the compiler's.
  MixedWithoutIdentity bare;
  ANINode* const bareNode = &bare;
  EXPECT_EQ(NarrowTo<MixedWithoutIdentity>(bareNode), &bare);
  EXPECT_EQ(NarrowTo<MixedWithoutIdentity>(bareNode)->payload, 7);
}

// A class without an identity narrows by its nearest base's: a real one is
// found (a plain Timer would pass too, which is why the header asks for an
// identity per narrowed class; converting it would be undefined, so it is
// not shown here).
TEST(NarrowTo, AClassWithoutIdentityNarrowsByItsNearestBases) {
  RepeatingTimer repeating(nullptr);
  ANINode plain(nullptr, List::Right);
  EXPECT_EQ(RepeatingTimer::GetNarrowInstanceID(), Timer::GetNarrowInstanceID());
  EXPECT_EQ(NarrowTo<RepeatingTimer>(static_cast<ANINode*>(&repeating)), &repeating);
  EXPECT_EQ(NarrowTo<RepeatingTimer>(&plain), nullptr);
}

}  // namespace
