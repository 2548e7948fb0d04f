// SPDX-License-Identifier: MIT
// Fuzz target for the handler chain: handlers with random labels on two
// dispatchers (and plain nodes among them), activation, passes through
// handlers that stop or continue and that switch on, switch off, destroy or
// move other handlers while the pass walks on, Find, Order, PlaceAfter and
// PlaceBefore, and dispatchers destroyed under live handlers, checked after
// every step against a model of each chain.
#include <algorithm>  // std::find
#include <cstddef>    // std::size_t, std::ptrdiff_t
#include <cstdint>    // std::uint8_t
#include <optional>
#include <string>
#include <vector>

#include "counting_section.h"
#include "fuzz_support.h"
#include "tevrin/dispatch.h"

using Tevrin33::KXString;

namespace {

using tevrin_test::CountingFactory;
using tevrin_test::LockLog;

// What a handler does when a pass reaches it.
struct Behaviour {
  enum class Flag { Leave, Stop, Go, Count } flag = Flag::Leave;  // leave it, Continue(false), Continue(true)
  enum class Effect {
    None,
    DeactivateOther,
    ActivateOther,
    DestroyOther,
    OtherToLeft,
    OtherToRight,
    Count
  } effect = Effect::None;
  unsigned int other = 0;  // the handler the effect is on; never destroyed or moved when it is this one
};

constexpr unsigned int kHandlers = 6;
constexpr unsigned int kPlainNodes = 2;
constexpr unsigned int kDispatchers = 2;

class FuzzHandler;
struct Shared {
  std::optional<FuzzHandler>* handlers;
  std::vector<unsigned int> calls;  // handler numbers in the order a pass called them
  unsigned int pass = 0;            // numbers the passes
};

class FuzzHandler : public RDCHandler {
 public:
  FuzzHandler(RDCDispatcher* dispatcher, List::Side side, unsigned int number, Shared* shared)
      : RDCHandler(dispatcher, side), mNumber(number), mShared(shared) {}
  Behaviour behaviour;
  // A handler works its effect once per pass: two handlers that kept moving
  // each other to the end would make the pass go on for ever.
  unsigned int effectPass = 0;

 protected:
  void Process(RDCData* data) override;

 private:
  unsigned int mNumber;
  Shared* mShared;
};

void FuzzHandler::Process(RDCData* data) {
  FUZZ_CHECK(data->Narrow(RDCData::GetNarrowInstanceID()) == data);
  FUZZ_CHECK(data->GetContinue() == data->GetDefaultContinue());
  mShared->calls.push_back(mNumber);
  if (behaviour.flag != Behaviour::Flag::Leave) data->Continue(behaviour.flag == Behaviour::Flag::Go);
  std::optional<FuzzHandler>& other = mShared->handlers[behaviour.other];
  if (!other || effectPass == mShared->pass) return;
  effectPass = mShared->pass;
  const bool self = behaviour.other == mNumber;
  switch (behaviour.effect) {
    case Behaviour::Effect::None:
    case Behaviour::Effect::Count:
      break;
    case Behaviour::Effect::DeactivateOther:
      other->Deactivate();
      break;
    case Behaviour::Effect::ActivateOther:
      other->Activate();
      break;
    // A running handler must not be destroyed or moved; any other may be.
    case Behaviour::Effect::DestroyOther:
      if (!self) other.reset();
      break;
    case Behaviour::Effect::OtherToLeft:
      if (!self) other->Move(List::Left, 0);
      break;
    case Behaviour::Effect::OtherToRight:
      if (!self) other->Move(List::Right, 0);
      break;
  }
}

// Node numbers: handlers 0 .. kHandlers - 1, then the plain nodes.
struct HandlerModel {
  std::string label;
  bool active = false;
  int chain = -1;             // the dispatcher whose chain holds it, or -1
  bool onDispatcher = false;  // built on a dispatcher (in its chain or cut loose since)
};

class DispatchFuzz {
 public:
  enum class Op {
    MakeHandler,  // on a dispatcher, or on none
    MakePlain,    // a plain node among the handlers
    Destroy,      // a handler or a plain node
    ActivateWithLabel,
    SetActive,  // Activate() or Deactivate()
    Find,
    Pass,
    Order,
    PlaceAfter,
    PlaceBefore,
    DestroyDispatcher,
    PassWithoutDatum,
    Count
  };
  static constexpr tevrin_fuzz::Weighted<Op> kOperations[] = {
      {Op::MakeHandler, 1},
      {Op::MakePlain, 1},
      {Op::Destroy, 1},
      {Op::ActivateWithLabel, 2},
      {Op::SetActive, 1},
      {Op::Find, 1},
      {Op::Pass, 2},
      {Op::Order, 1},
      {Op::PlaceAfter, 1},
      {Op::PlaceBefore, 1},
      {Op::DestroyDispatcher, 1},
      {Op::PassWithoutDatum, 1},
  };

  explicit DispatchFuzz(tevrin_fuzz::OpReader& in) : mIn(in) {
    mShared.handlers = mHandlers;
    for (unsigned int d = 0; d < kDispatchers; ++d) mDispatchers[d].emplace(d == 0 ? &mFactory : nullptr);
  }

  ~DispatchFuzz() {
    for (auto& h : mHandlers) h.reset();
    for (auto& n : mPlain) n.reset();
  }

  // Every operation names a handler and a dispatcher; each then makes exactly
  // the section calls that it expects, in pairs, none nested.
  void Apply(Op op) {
    const LockLog before = mFactory.log;
    mExpectedEnters = 0;
    const unsigned int h = mIn.Below(kHandlers);
    const unsigned int d = mIn.Below(kDispatchers);
    switch (op) {
      case Op::MakeHandler:
        MakeHandler(h, d);
        break;
      case Op::MakePlain:
        MakePlain(h % kPlainNodes, d);
        break;
      case Op::Destroy:
        Destroy(h);
        break;
      case Op::ActivateWithLabel:
        ActivateWithLabel(h);
        break;
      case Op::SetActive:
        SetActive(h);
        break;
      case Op::Find:
        Find(d);
        break;
      case Op::Pass:
        Pass(d);
        break;
      case Op::Order:
        Reorder(d, Reordering::Order);
        break;
      case Op::PlaceAfter:
        Reorder(d, Reordering::PlaceAfter);
        break;
      case Op::PlaceBefore:
        Reorder(d, Reordering::PlaceBefore);
        break;
      case Op::DestroyDispatcher:
        DestroyDispatcher(d);
        break;
      case Op::PassWithoutDatum:
      case Op::Count:
        PassWithoutDatum(d);
        break;
    }
    const LockLog& log = mFactory.log;
    FUZZ_CHECK(log.Balanced());
    FUZZ_CHECK(log.enters - before.enters == mExpectedEnters);
  }

  void Check() {
    for (unsigned int d = 0; d < kDispatchers; ++d) {
      ANIList::Iterator walk(&*mDispatchers[d], List::Right);
      for (int n : mChains[d]) {
        FUZZ_CHECK(walk++);
        FUZZ_CHECK(walk.operator->() == NodeOf(n));
      }
      FUZZ_CHECK(!walk++);
    }
    for (unsigned int h = 0; h < kHandlers; ++h) {
      if (!mHandlers[h]) continue;
      const FuzzHandler& handler = *mHandlers[h];
      FUZZ_CHECK(handler.IsActive() == mModel[h].active);
      FUZZ_CHECK(handler.GetLabel() == mModel[h].label.c_str());
      FUZZ_CHECK(handler.Narrow(RDCHandler::GetNarrowInstanceID()) ==
                 static_cast<const RDCHandler*>(&handler));
      FUZZ_CHECK(handler.Narrow(ANINode::GetNarrowInstanceID()) == static_cast<const ANINode*>(&handler));
      FUZZ_CHECK(handler.Narrow(RDCData::GetNarrowInstanceID()) == nullptr);
    }
    for (const auto& node : mPlain)
      if (node) FUZZ_CHECK(node->Narrow(RDCHandler::GetNarrowInstanceID()) == nullptr);
  }

 private:
  // Labels that collide often; the same text is made afresh each time, so
  // equality is by text and not by shared representation.
  KXString Label() {
    static const char* const kLabels[] = {"", "a", "b", "c", "ab", "\xff"};
    constexpr unsigned int kBorrowed = sizeof kLabels / sizeof kLabels[0];  // one past the fixed texts
    const unsigned int pick = mIn.Below(kBorrowed + 1);
    if (pick == kBorrowed) {
      const unsigned int h = mIn.Below(kHandlers);
      if (mHandlers[h]) return mHandlers[h]->GetLabel();  // a label already borne, shared
      return KXString();
    }
    return KXString(kLabels[pick]);
  }

  int Cost(int d) const { return d == 0 ? 1 : 0; }

  ANINode* NodeOf(int n) {
    return n < static_cast<int>(kHandlers) ? static_cast<ANINode*>(&*mHandlers[n]) : &*mPlain[n - kHandlers];
  }

  int Position(int d, int n) const {
    const auto& chain = mChains[d];
    return static_cast<int>(std::find(chain.begin(), chain.end(), n) - chain.begin());
  }

  // The left-most handler of chain `d` labelled `label`, or -1.
  int FindModel(int d, const std::string& label) const {
    for (int n : mChains[d])
      if (n < static_cast<int>(kHandlers) && mModel[n].label == label) return n;
    return -1;
  }

  void Unlink(int n, int d) {
    if (d < 0) return;
    auto& chain = mChains[d];
    chain.erase(std::find(chain.begin(), chain.end(), n));
    mExpectedEnters += Cost(d);
  }

  void Link(int n, int d, List::Side side) {
    auto& chain = mChains[d];
    if (side == List::Left) {
      chain.insert(chain.begin(), n);
    } else {
      chain.push_back(n);
    }
    mExpectedEnters += Cost(d);
  }

  void DestroyHandler(unsigned int h) {
    if (!mHandlers[h]) return;
    mHandlers[h].reset();
    Unlink(static_cast<int>(h), mModel[h].chain);
    mModel[h] = HandlerModel{};
  }

  void DestroyPlain(unsigned int p) {
    if (!mPlain[p]) return;
    mPlain[p].reset();
    Unlink(static_cast<int>(kHandlers + p), mPlainChain[p]);
    mPlainChain[p] = -1;
  }

  // The three reorderings as moves of A relative to B in the model.
  enum class Reordering { Order, PlaceAfter, PlaceBefore };
  void Reorder(unsigned int d, Reordering how) {
    const KXString a = Label(), b = Label();
    const int first = FindModel(static_cast<int>(d), a.Access());
    const int second = FindModel(static_cast<int>(d), b.Access());
    RDCDispatcher& dispatcher = *mDispatchers[d];
    switch (how) {
      case Reordering::Order:
        dispatcher.Order(a, b);
        break;
      case Reordering::PlaceAfter:
        dispatcher.PlaceAfter(a, b);
        break;
      case Reordering::PlaceBefore:
        dispatcher.PlaceBefore(a, b);
        break;
    }
    if (first < 0 || second < 0 || first == second) return;
    const int i = Position(static_cast<int>(d), first), j = Position(static_cast<int>(d), second);
    if (how == Reordering::Order && i < j) return;
    if (how == Reordering::PlaceAfter && i == j + 1) return;
    if (how == Reordering::PlaceBefore && i == j - 1) return;
    auto& chain = mChains[d];
    chain.erase(chain.begin() + i);
    const int target = Position(static_cast<int>(d), second) + (how == Reordering::PlaceAfter ? 1 : 0);
    chain.insert(chain.begin() + target, first);
    mExpectedEnters += 2 * Cost(static_cast<int>(d));
  }

  // A pass, predicted on the model first: the walk follows the chain as the
  // handlers change it, stepping from the running handler to whatever stands
  // right of it then.
  void Pass(unsigned int d) {
    const bool byDefault = mIn.Flag();
    const bool before = mIn.Flag();
    std::vector<unsigned int> expected;
    bool flag = before;
    bool alive[kHandlers];
    bool effectDone[kHandlers] = {};
    for (unsigned int h = 0; h < kHandlers; ++h) alive[h] = mHandlers[h].has_value();
    auto& chain = mChains[d];
    int node = chain.empty() ? -1 : chain.front();
    while (node >= 0) {
      if (node < static_cast<int>(kHandlers) && mModel[node].active) {
        expected.push_back(static_cast<unsigned int>(node));
        const Behaviour& b = mHandlers[node]->behaviour;
        flag = b.flag == Behaviour::Flag::Leave ? byDefault : b.flag == Behaviour::Flag::Go;
        HandlerModel& other = mModel[b.other];
        const bool self = static_cast<int>(b.other) == node;
        if (alive[b.other] && !effectDone[node]) {
          effectDone[node] = true;
          if (b.effect == Behaviour::Effect::DeactivateOther) other.active = false;
          if (b.effect == Behaviour::Effect::ActivateOther && !other.label.empty()) other.active = true;
          if (b.effect == Behaviour::Effect::DestroyOther && !self) {
            Unlink(static_cast<int>(b.other), other.chain);
            other = HandlerModel{};
            alive[b.other] = false;
          }
          if ((b.effect == Behaviour::Effect::OtherToLeft || b.effect == Behaviour::Effect::OtherToRight) &&
              !self && other.chain >= 0) {
            Unlink(static_cast<int>(b.other), other.chain);
            Link(static_cast<int>(b.other), other.chain,
                 b.effect == Behaviour::Effect::OtherToLeft ? List::Left : List::Right);
          }
        }
        if (!flag) break;
      }
      const auto at = std::find(chain.begin(), chain.end(), node);
      node = at + 1 != chain.end() ? *(at + 1) : -1;
    }

    RDCData data(byDefault);
    data.Continue(before);
    mShared.calls.clear();
    ++mShared.pass;
    mDispatchers[d]->Process(&data);
    FUZZ_CHECK(mShared.calls == expected);
    FUZZ_CHECK(data.GetContinue() == flag);
    FUZZ_CHECK(data.GetDefaultContinue() == byDefault);
    for (unsigned int h = 0; h < kHandlers; ++h) FUZZ_CHECK(mHandlers[h].has_value() == alive[h]);
  }

  // ---- the operations ----

  void MakeHandler(unsigned int h, unsigned int d) {
    const List::Side side = mIn.Flag() ? List::Left : List::Right;
    const bool onChain = mIn.Below(5) != 0;
    DestroyHandler(h);
    mHandlers[h].emplace(onChain ? &*mDispatchers[d] : nullptr, side, h, &mShared);
    Behaviour& behaviour = mHandlers[h]->behaviour;
    behaviour.flag = mIn.Pick<Behaviour::Flag>();
    behaviour.effect = mIn.Pick<Behaviour::Effect>();
    behaviour.other = mIn.Below(kHandlers);
    mModel[h].onDispatcher = onChain;
    if (onChain) {
      Link(static_cast<int>(h), static_cast<int>(d), side);
      mModel[h].chain = static_cast<int>(d);
    }
  }

  void MakePlain(unsigned int p, unsigned int d) {
    const List::Side side = mIn.Flag() ? List::Left : List::Right;
    DestroyPlain(p);
    mPlain[p].emplace(&*mDispatchers[d], side);
    Link(static_cast<int>(kHandlers + p), static_cast<int>(d), side);
    mPlainChain[p] = static_cast<int>(d);
  }

  void Destroy(unsigned int h) {
    if (mIn.Flag()) {
      DestroyHandler(h);
    } else {
      DestroyPlain(h % kPlainNodes);
    }
  }

  // The empty label refused by a handler built on a dispatcher, a borne one
  // while it is in its chain.
  void ActivateWithLabel(unsigned int h) {
    if (!mHandlers[h]) return;
    HandlerModel& m = mModel[h];
    const KXString label = Label();
    const std::string text = label.Access();
    const bool refused = (m.onDispatcher && text.empty()) || (m.chain >= 0 && FindModel(m.chain, text) >= 0);
    if (!refused) {
      m.label = text;
      if (!text.empty()) m.active = true;
    }
    FUZZ_CHECK(mHandlers[h]->Activate(label) == m.active);
  }

  void SetActive(unsigned int h) {
    if (!mHandlers[h]) return;
    HandlerModel& m = mModel[h];
    if (mIn.Flag()) {
      mHandlers[h]->Activate();
      if (!m.label.empty()) m.active = true;
    } else {
      mHandlers[h]->Deactivate();
      m.active = false;
    }
  }

  void Find(unsigned int d) {
    const KXString label = Label();
    const int expected = FindModel(static_cast<int>(d), label.Access());
    RDCHandler* found = mDispatchers[d]->Find(label);
    FUZZ_CHECK(found == (expected < 0 ? nullptr : &*mHandlers[expected]));
  }

  // The dispatcher goes under live handlers, which are cut loose.
  void DestroyDispatcher(unsigned int d) {
    mExpectedEnters = Cost(static_cast<int>(d)) * static_cast<int>(mChains[d].size());
    mDispatchers[d].reset();
    for (auto& hm : mModel)
      if (hm.chain == static_cast<int>(d)) hm.chain = -1;
    for (auto& pc : mPlainChain)
      if (pc == static_cast<int>(d)) pc = -1;
    mChains[d].clear();
    mDispatchers[d].emplace(d == 0 ? &mFactory : nullptr);
  }

  // A pass with no datum does nothing.
  void PassWithoutDatum(unsigned int d) {
    mShared.calls.clear();
    mDispatchers[d]->Process(nullptr);
    FUZZ_CHECK(mShared.calls.empty());
  }

  tevrin_fuzz::OpReader& mIn;
  CountingFactory mFactory;
  Shared mShared;
  std::optional<RDCDispatcher> mDispatchers[kDispatchers];
  std::vector<int> mChains[kDispatchers];
  std::optional<FuzzHandler> mHandlers[kHandlers];
  HandlerModel mModel[kHandlers];
  std::optional<ANINode> mPlain[kPlainNodes];
  int mPlainChain[kPlainNodes] = {-1, -1};
  int mExpectedEnters = 0;
};

}  // namespace

TEVRIN_FUZZ_TARGET(DispatchFuzz)
