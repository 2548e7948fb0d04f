// SPDX-License-Identifier: MIT
// Fuzz target for List, ANIList and ANINode: insertions beside any entry and
// at either end, removals (by handle, and by Erase during a walk), walks both
// ways, node construction, destruction and Move, and lists destroyed with
// live nodes, checked after every step against std::list models and a count
// of the sections' Enter and Leave calls.
#include <algorithm>  // std::find
#include <cstddef>    // std::size_t
#include <cstdint>    // std::uint8_t, std::uint32_t, std::uintptr_t
#include <iterator>   // std::next, std::prev
#include <list>
#include <optional>
#include <vector>

#include "counting_section.h"
#include "fuzz_support.h"
#include "tevrin/lists.h"

namespace {

using tevrin_test::CountingFactory;
using tevrin_test::LockLog;

// A node that shows its link.
class ProbeNode : public ANINode {
 public:
  using ANINode::ANINode;
  ANIList* LinkedList() const { return mList; }
  void* Handle() const { return mHandle; }
};

List::Side ReadSide(tevrin_fuzz::OpReader& in) {
  // Only Left is tested for: every other value must act as Right.
  static const std::uint32_t kSides[] = {List::Left, List::Right, 2u, 0xFFFFFFFFu};
  return static_cast<List::Side>(kSides[in.Below(4)]);
}

class ListsModel {
 public:
  enum class Op {
    Insert,  // beside an entry or at an end
    Remove,  // an entry, or the null handle
    DestroyList,
    MakeNode,  // on a node list, or on none
    DestroyNode,
    Move,  // by any count toward either side
    DestroyNodeList,
    Walk,
    Access,
    Erase,  // entries chosen during a walk, or end()
    Count
  };
  static constexpr tevrin_fuzz::Weighted<Op> kOperations[] = {
      {Op::Insert, 2},      {Op::Remove, 1}, {Op::DestroyList, 1},     {Op::MakeNode, 2},
      {Op::DestroyNode, 1}, {Op::Move, 2},   {Op::DestroyNodeList, 1}, {Op::Walk, 1},
      {Op::Access, 1},      {Op::Erase, 2},
  };

  explicit ListsModel(tevrin_fuzz::OpReader& in) : mIn(in) {
    for (unsigned int l = 0; l < kLists; ++l) MakeList(l);
    for (unsigned int l = 0; l < kLists; ++l) MakeNodeList(l);
  }

  ~ListsModel() {
    for (auto& node : mNodes) node.reset();
    for (auto& list : mNodeLists) list.reset();
    for (auto& list : mLists) list.reset();
    const LockLog& log = mFactory.log;
    FUZZ_CHECK(log.created == log.destroyed);
    FUZZ_CHECK(log.Balanced());
  }

  // Every operation names one list of each kind; each then makes exactly the
  // section calls that it expects, in pairs, none nested.
  void Apply(Op op) {
    const LockLog before = mFactory.log;
    mExpectedLocks = 0;
    const unsigned int l = mIn.Below(kLists);
    switch (op) {
      case Op::Insert:
        Insert(l);
        break;
      case Op::Remove:
        Remove(l);
        break;
      case Op::DestroyList:
        DestroyList(l);
        break;
      case Op::MakeNode:
        MakeNode(l);
        break;
      case Op::DestroyNode:
        DestroyNode(mIn.Below(kNodes));
        break;
      case Op::Move:
        Move();
        break;
      case Op::DestroyNodeList:
        DestroyNodeList(l);
        break;
      case Op::Walk:
        Walk(l);
        break;
      case Op::Erase:
        Erase(l);
        break;
      case Op::Access:
      case Op::Count:
        Access(l);
        break;
    }
    const LockLog& log = mFactory.log;
    FUZZ_CHECK(log.Balanced());
    FUZZ_CHECK(log.enters - before.enters == mExpectedLocks);
    FUZZ_CHECK(log.leaves - before.leaves == mExpectedLocks);
  }

  void Check() {
    for (unsigned int l = 0; l < kLists; ++l) {
      CheckList(l);
      CheckNodeList(l);
    }
    for (unsigned int n = 0; n < kNodes; ++n) {
      if (!mNodes[n]) continue;
      const int owner = mNodeList[n];
      if (owner >= 0) {
        // The node's handle is its entry, holding the node itself.
        FUZZ_CHECK(mNodes[n]->Handle() != nullptr);
        FUZZ_CHECK(mNodeLists[owner]->Access(mNodes[n]->Handle()) == &*mNodes[n]);
      } else {
        FUZZ_CHECK(mNodes[n]->LinkedList() == nullptr);
        if (owner == -1) FUZZ_CHECK(mNodes[n]->Handle() == nullptr);
      }
    }
  }

 private:
  static constexpr unsigned int kLists = 2;
  static constexpr unsigned int kNodes = 6;

  struct Entry {
    void* handle;
    void* data;
  };

  // List 0 of each kind has a counting section; list 1 has none (no factory
  // for the plain list, the base factory, whose Create gives null, for the
  // node list).
  void MakeList(unsigned int l) {
    mLists[l].emplace(l == 0 ? static_cast<CriticalSectionFactory*>(&mFactory) : nullptr);
    mListModel[l].clear();
  }
  void MakeNodeList(unsigned int l) {
    mNodeLists[l].emplace(l == 0 ? static_cast<CriticalSectionFactory*>(&mFactory) : &mBaseFactory);
    mNodeModel[l].clear();
  }
  // Section calls an insertion or removal on list `l` makes.
  static int LockCost(unsigned int l) { return l == 0 ? 1 : 0; }

  void* Datum() {
    const std::uint8_t k = mIn.Byte();
    return k == 0 ? nullptr : reinterpret_cast<void*>(static_cast<std::uintptr_t>(k) * 8);
  }

  // ---- the operations ----

  void Insert(unsigned int l) {
    auto& entries = mListModel[l];
    const List::Side side = ReadSide(mIn);
    void* data = Datum();
    const bool atEnd = entries.empty() || mIn.Below(4) == 0;
    auto ref = entries.begin();
    if (!atEnd) std::advance(ref, mIn.Below(static_cast<unsigned int>(entries.size())));
    void* handle = mLists[l]->Insert(data, side, atEnd ? nullptr : ref->handle);
    FUZZ_CHECK(handle != nullptr);
    const Entry made{handle, data};
    if (side == List::Left) {
      entries.insert(atEnd ? entries.begin() : ref, made);
    } else {
      entries.insert(atEnd ? entries.end() : std::next(ref), made);
    }
    mExpectedLocks = LockCost(l);
  }

  void Remove(unsigned int l) {
    auto& entries = mListModel[l];
    if (entries.empty() || mIn.Below(6) == 0) {
      mLists[l]->Remove(nullptr);
    } else {
      auto at = entries.begin();
      std::advance(at, mIn.Below(static_cast<unsigned int>(entries.size())));
      mLists[l]->Remove(at->handle);
      entries.erase(at);
    }
    mExpectedLocks = LockCost(l);
  }

  // A walk over the whole list that erases the entries the input picks, each
  // Erase returning where the walk goes on; or an Erase of end(), which
  // removes nothing and still takes the section.
  void Erase(unsigned int l) {
    auto& entries = mListModel[l];
    List& list = *mLists[l];
    if (mIn.Below(8) == 0) {
      FUZZ_CHECK(list.Erase(list.end()) == list.end());
      mExpectedLocks = LockCost(l);
      return;
    }
    auto model = entries.begin();
    for (auto it = list.begin(); it != list.end();) {
      FUZZ_CHECK(model != entries.end() && it.Handle() == model->handle && *it == model->data);
      if (mIn.Flag()) {
        it = list.Erase(it);
        model = entries.erase(model);
        mExpectedLocks += LockCost(l);
      } else {
        ++it;
        ++model;
      }
    }
    FUZZ_CHECK(model == entries.end());
  }

  // The list goes with its entries; its section goes back.
  void DestroyList(unsigned int l) {
    const int destroyedBefore = mFactory.log.destroyed;
    mExpectedLocks = LockCost(l) * static_cast<int>(mListModel[l].size());
    mLists[l].reset();
    FUZZ_CHECK(mFactory.log.destroyed - destroyedBefore == LockCost(l));
    MakeList(l);
  }

  void MakeNode(unsigned int l) {
    const unsigned int n = mIn.Below(kNodes);
    const List::Side side = ReadSide(mIn);
    const bool onList = mIn.Below(5) != 0;
    DestroyNode(n);
    mNodes[n].emplace(onList ? &*mNodeLists[l] : nullptr, side);
    if (onList) {
      auto& order = mNodeModel[l];
      if (side == List::Left) {
        order.insert(order.begin(), static_cast<int>(n));
      } else {
        order.push_back(static_cast<int>(n));
      }
      mExpectedLocks += LockCost(l);
    }
    mNodeList[n] = onList ? static_cast<int>(l) : -1;
  }

  void Move() {
    const unsigned int n = mIn.Below(kNodes);
    const List::Side side = ReadSide(mIn);
    const std::uint32_t count = mIn.Below(8) == 0 ? 0xFFFFFFFFu - mIn.Below(2) : mIn.Below(kNodes + 2);
    if (!mNodes[n]) return;
    mNodes[n]->Move(side, count);
    const int owner = mNodeList[n];
    if (owner < 0) return;
    auto& order = mNodeModel[owner];
    const auto at = std::find(order.begin(), order.end(), static_cast<int>(n));
    const std::size_t from = static_cast<std::size_t>(at - order.begin());
    order.erase(at);
    std::size_t to;
    if (side == List::Left) {
      to = count == 0 || count > from ? 0 : from - count;
    } else {
      const std::size_t onRight = order.size() - from;
      to = count == 0 || count > onRight ? order.size() : from + count;
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), static_cast<int>(n));
    mExpectedLocks = 2 * LockCost(owner);
  }

  // The node list goes while nodes are alive: they are cut loose.
  void DestroyNodeList(unsigned int l) {
    mExpectedLocks = LockCost(l) * static_cast<int>(mNodeModel[l].size());
    mNodeLists[l].reset();
    for (unsigned int n = 0; n < kNodes; ++n)
      if (mNodeList[n] == static_cast<int>(l)) mNodeList[n] = kCutLoose;
    MakeNodeList(l);
  }

  // A walk that restarts after its end, and stepping on from an iterator copy.
  void Walk(unsigned int l) {
    auto& order = mNodeModel[l];
    ANIList::Iterator walk(&*mNodeLists[l], List::Right);
    FUZZ_CHECK(walk.operator->() == nullptr);
    const unsigned int steps = mIn.Below(static_cast<unsigned int>(order.size() + 1));
    for (unsigned int s = 0; s < steps; ++s) FUZZ_CHECK(walk++);
    ANIList::Iterator copy = walk;
    for (unsigned int s = steps; s < order.size(); ++s) {
      FUZZ_CHECK(copy++);
      FUZZ_CHECK(copy.operator->() == &*mNodes[order[s]]);
    }
    FUZZ_CHECK(!copy++ && copy.operator->() == nullptr);
    if (!order.empty()) {
      FUZZ_CHECK(copy++ && copy.operator->() == &*mNodes[order.front()]);
    }
    if (steps > 0) FUZZ_CHECK(walk.operator->() == &*mNodes[order[steps - 1]]);
  }

  // Access of every entry, and of the null handle.
  void Access(unsigned int l) {
    const List& list = *mLists[l];
    for (const Entry& e : mListModel[l]) FUZZ_CHECK(list.Access(e.handle) == e.data);
    FUZZ_CHECK(list.Access(nullptr) == nullptr);
    FUZZ_CHECK(list.GetNext(List::Left, nullptr) == nullptr);
    FUZZ_CHECK(list.GetNext(List::Right, nullptr) == nullptr);
  }

  // A node destroyed, unlinking itself.
  void DestroyNode(unsigned int n) {
    if (!mNodes[n]) return;
    const int owner = mNodeList[n];
    mNodes[n].reset();
    if (owner >= 0) {
      auto& order = mNodeModel[owner];
      order.erase(std::find(order.begin(), order.end(), static_cast<int>(n)));
      mExpectedLocks += LockCost(owner);
    }
    mNodeList[n] = -1;
  }

  void CheckList(unsigned int l) {
    const List& list = *mLists[l];
    const auto& entries = mListModel[l];
    // Left to right, and right to left; every side other than Left is Right.
    void* at = list.GetMost(List::Left);
    for (const Entry& e : entries) {
      FUZZ_CHECK(at == e.handle);
      FUZZ_CHECK(list.Access(at) == e.data);
      at = list.GetNext(static_cast<List::Side>(7), at);
    }
    FUZZ_CHECK(at == nullptr);
    at = list.GetMost(static_cast<List::Side>(0xFFFFFFFFu));
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      FUZZ_CHECK(at == e->handle);
      at = list.GetNext(List::Left, at);
    }
    FUZZ_CHECK(at == nullptr);
  }

  void CheckNodeList(unsigned int l) {
    const auto& order = mNodeModel[l];
    ANIList& list = *mNodeLists[l];
    ANIList::Iterator right(&list, List::Right);
    for (int n : order) {
      FUZZ_CHECK(right++);
      const ANINode* node = right.operator->();
      FUZZ_CHECK(node == &*mNodes[n]);
      FUZZ_CHECK(node->Narrow(ANINode::GetNarrowInstanceID()) == node);
      FUZZ_CHECK(node->Narrow(ANINode::GetNarrowInstanceID() + 1) == nullptr);
    }
    FUZZ_CHECK(!right++ && right.operator->() == nullptr);
    ANIList::Iterator left(&list, List::Left);
    for (auto n = order.rbegin(); n != order.rend(); ++n) {
      FUZZ_CHECK(left++);
      FUZZ_CHECK(left.operator->() == &*mNodes[*n]);
      FUZZ_CHECK(mNodes[*n]->LinkedList() == &list);
    }
    FUZZ_CHECK(!left++);
  }

  // mNodeList value of a node whose list was destroyed under it: unlinked,
  // but still holding the handle it had.
  static constexpr int kCutLoose = -2;

  tevrin_fuzz::OpReader& mIn;
  CountingFactory mFactory;
  CriticalSectionFactory mBaseFactory;
  std::optional<List> mLists[kLists];
  std::list<Entry> mListModel[kLists];
  std::optional<ANIList> mNodeLists[kLists];
  std::vector<int> mNodeModel[kLists];  // node numbers from left to right
  std::optional<ProbeNode> mNodes[kNodes];
  int mNodeList[kNodes] = {-1, -1, -1, -1, -1, -1};  // the node list it is on, or below 0
  int mExpectedLocks = 0;
};

}  // namespace

TEVRIN_FUZZ_TARGET(ListsModel)
