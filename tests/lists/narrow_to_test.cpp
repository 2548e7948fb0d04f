// SPDX-License-Identifier: MIT
// Tests of NarrowTo on nodes: what it accepts at compile time, and that it
// answers as the narrowing protocol does, multiple inheritance included; and
// of identities declared with TEVRIN_NARROWING_IDENTITY.
#include <string>
#include <type_traits>
#include <utility>  // std::declval

#include <gtest/gtest.h>

#include "tevrin/lists.h"

namespace {

// A node class that follows the protocol by hand.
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

// An application class below Timer, its identity declared in one line.
class Alarm : public Timer {
  TEVRIN_NARROWING_IDENTITY(Alarm, Timer);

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

// The same shape, its identity declared with the macro.
class MixedByMacro : public Mixin, public ANINode {
  TEVRIN_NARROWING_IDENTITY(MixedByMacro, ANINode);

 public:
  MixedByMacro() : ANINode(nullptr, List::Right) {}
};

// The same shape again, answering its own number with the address of its
// node part: non-null says "yes", and NarrowTo must still give the object's
// own address, converting down itself rather than trusting the answer.
class MixedAnsweringWithItsNode : public Mixin, public ANINode {
 public:
  MixedAnsweringWithItsNode() : ANINode(nullptr, List::Right) {}
  static NarrowInstance mIdentity;
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  void* Narrow(int id) const override {
    return ANINode::Narrow(id == GetNarrowInstanceID() ? ANINode::GetNarrowInstanceID() : id);
  }
};
NarrowInstance MixedAnsweringWithItsNode::mIdentity;

// Detection of whether NarrowTo<T> accepts an argument of type P.
template <class T, class P, class = void>
struct Narrows : std::false_type {};
template <class T, class P>
struct Narrows<T, P, std::void_t<decltype(NarrowTo<T>(std::declval<P>()))>> : std::true_type {};

// A wrong T, or a pointer to a class that does not answer Narrow, is a
// compile error that says what is wrong (the lists_refused tests compile each
// case); an argument that is no pointer matches no NarrowTo at all.
static_assert(Narrows<Timer, ANINode*>::value, "down from the root");
static_assert(Narrows<Alarm, Timer*>::value, "down from an application class");
static_assert(Narrows<Alarm, ANINode*>::value, "down two levels");
static_assert(Narrows<ANINode, ANINode*>::value, "to the argument's own class");
static_assert(Narrows<Timer, const ANINode*>::value, "const form");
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

  MixedByMacro byMacro;
  ANINode* const byMacroNode = &byMacro;
  EXPECT_EQ(byMacroNode->Narrow(MixedByMacro::GetNarrowInstanceID()), static_cast<void*>(&byMacro))
      << "the macro's Narrow answers with the object's own address";
  EXPECT_EQ(NarrowTo<MixedByMacro>(byMacroNode), &byMacro);
  EXPECT_EQ(NarrowTo<MixedByMacro>(byMacroNode)->payload, 7);

  MixedAnsweringWithItsNode sloppy;
  ANINode* const sloppyNode = &sloppy;
  EXPECT_EQ(sloppyNode->Narrow(MixedAnsweringWithItsNode::GetNarrowInstanceID()), sloppyNode);
  EXPECT_EQ(NarrowTo<MixedAnsweringWithItsNode>(sloppyNode), &sloppy);
  EXPECT_EQ(NarrowTo<MixedAnsweringWithItsNode>(sloppyNode)->payload, 7);
}

// The macro's identity is a number of its own, answered by the class (and
// classes below it) only; every other number goes to the base.
TEST(NarrowTo, AClassDeclaredWithTheMacroHasAnIdentityOfItsOwn) {
  EXPECT_NE(Alarm::GetNarrowInstanceID(), Timer::GetNarrowInstanceID());
  EXPECT_NE(Alarm::GetNarrowInstanceID(), ANINode::GetNarrowInstanceID());
  EXPECT_NE(Alarm::GetNarrowInstanceID(), MixedByMacro::GetNarrowInstanceID());
  EXPECT_EQ(Alarm::GetNarrowInstanceID(), Alarm::mNarrowInstanceAlarm.mId);
  EXPECT_GT(Alarm::GetNarrowInstanceID(), 2) << "past the library's three identities";
  EXPECT_LT(Alarm::GetNarrowInstanceID(), NarrowInstance::mCounter);

  ANIList list;
  Alarm alarm(&list);
  Timer timer(&list);
  ANINode plain(&list, List::Right);
  const ANINode* const alarmNode = &alarm;
  EXPECT_EQ(alarmNode->Narrow(Alarm::GetNarrowInstanceID()), static_cast<const void*>(&alarm));
  EXPECT_EQ(alarmNode->Narrow(Timer::GetNarrowInstanceID()), static_cast<const void*>(&alarm));
  EXPECT_EQ(alarmNode->Narrow(ANINode::GetNarrowInstanceID()), static_cast<const void*>(alarmNode));
  EXPECT_EQ(alarmNode->Narrow(-1), nullptr);
  EXPECT_EQ(alarmNode->Narrow(NarrowInstance::mCounter), nullptr);

  std::string kinds;
  for (ANINode& node : list) {
    kinds += NarrowTo<Alarm>(&node) != nullptr ? 'A' : NarrowTo<Timer>(&node) != nullptr ? 'T' : 'n';
  }
  EXPECT_EQ(kinds, "ATn");
  EXPECT_EQ(NarrowTo<Timer>(alarmNode), &alarm);
  EXPECT_EQ(NarrowTo<Alarm>(static_cast<ANINode*>(&timer)), nullptr) << "a Timer is no Alarm";
}

}  // namespace
