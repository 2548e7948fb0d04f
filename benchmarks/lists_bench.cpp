// SPDX-License-Identifier: MIT
// Lists: List against std::list<void*>, with and without a std::mutex
// section; ANIList walks with Narrow against dynamic_cast; ANINode::Move.
#include <cstdint>   // std::uintptr_t
#include <iterator>  // std::next, std::prev
#include <list>
#include <mutex>
#include <vector>

#include "bench_pairs.h"
#include "mutex_section.h"  // the std::mutex section an application would plug in
#include "tevrin/lists.h"

namespace {

constexpr unsigned int kEntries = 1000;

void* Item(unsigned int i) { return reinterpret_cast<void*>(std::uintptr_t{i} * 8 + 8); }

// The peer's guard: nothing for the unguarded cases, std::mutex otherwise.
struct NoLock {
  void lock() {}
  void unlock() {}
};

// ---- Insert and remove ------------------------------------------------------

// 1000 entries inserted at alternating ends, then removed by handle in
// insertion order.
template <bool Locked>
void InsertEndsOurs(benchmark::State& state) {
  MutexSectionFactory factory;
  List list(Locked ? &factory : nullptr);
  std::vector<void*> handles(kEntries);
  for (auto _ : state) {
    for (unsigned int i = 0; i < kEntries; ++i)
      handles[i] = list.Insert(Item(i), i % 2 == 0 ? List::Right : List::Left, nullptr);
    for (unsigned int i = 0; i < kEntries; ++i) list.Remove(handles[i]);
    benchmark::DoNotOptimize(list.GetMost(List::Left));
  }
  state.SetItemsProcessed(state.iterations() * kEntries * 2);
}
template <class Lock>
void InsertEndsPeer(benchmark::State& state) {
  Lock lock;
  std::list<void*> list;
  std::vector<std::list<void*>::iterator> handles(kEntries);
  for (auto _ : state) {
    for (unsigned int i = 0; i < kEntries; ++i) {
      std::lock_guard<Lock> guard(lock);
      handles[i] = list.insert(i % 2 == 0 ? list.end() : list.begin(), Item(i));
    }
    for (unsigned int i = 0; i < kEntries; ++i) {
      std::lock_guard<Lock> guard(lock);
      list.erase(handles[i]);
    }
    benchmark::DoNotOptimize(list.empty());
  }
  state.SetItemsProcessed(state.iterations() * kEntries * 2);
}
// The peer locked through the same virtual section interface as the list:
// the floor of a pluggable lock (two virtual calls around each change).
struct ThroughSection {
  MutexSection section;
  // Read through a volatile pointer, so that the calls stay virtual as the
  // list's own calls on its section are.
  CriticalSection* volatile mSection = &section;
  void lock() { mSection->Enter(); }
  void unlock() { mSection->Leave(); }
};
TEVRIN_PAIR("List.InsertRemoveEnds", InsertEndsOurs<false>, InsertEndsPeer<NoLock>);
TEVRIN_PAIR("List.InsertRemoveEnds.mutex", InsertEndsOurs<true>, InsertEndsPeer<std::mutex>);
TEVRIN_PAIR("List.InsertRemoveEnds.mutex.floor", InsertEndsOurs<true>, InsertEndsPeer<ThroughSection>);

// 1000 entries inserted each immediately to the right of one fixed entry in
// the middle of a 100-entry list, then removed.
template <bool Locked>
void InsertBesideOurs(benchmark::State& state) {
  MutexSectionFactory factory;
  List list(Locked ? &factory : nullptr);
  void* middle = nullptr;
  for (unsigned int i = 0; i < 100; ++i) {
    void* handle = list.Insert(Item(i), List::Right, nullptr);
    if (i == 50) middle = handle;
  }
  std::vector<void*> handles(kEntries);
  for (auto _ : state) {
    for (unsigned int i = 0; i < kEntries; ++i) handles[i] = list.Insert(Item(i), List::Right, middle);
    for (unsigned int i = 0; i < kEntries; ++i) list.Remove(handles[i]);
    benchmark::DoNotOptimize(list.GetNext(List::Right, middle));
  }
  state.SetItemsProcessed(state.iterations() * kEntries * 2);
}
template <class Lock>
void InsertBesidePeer(benchmark::State& state) {
  Lock lock;
  std::list<void*> list;
  std::list<void*>::iterator middle;
  for (unsigned int i = 0; i < 100; ++i) {
    auto it = list.insert(list.end(), Item(i));
    if (i == 50) middle = it;
  }
  std::vector<std::list<void*>::iterator> handles(kEntries);
  for (auto _ : state) {
    for (unsigned int i = 0; i < kEntries; ++i) {
      std::lock_guard<Lock> guard(lock);
      handles[i] = list.insert(std::next(middle), Item(i));
    }
    for (unsigned int i = 0; i < kEntries; ++i) {
      std::lock_guard<Lock> guard(lock);
      list.erase(handles[i]);
    }
    benchmark::DoNotOptimize(*std::next(middle));
  }
  state.SetItemsProcessed(state.iterations() * kEntries * 2);
}
TEVRIN_PAIR("List.InsertRemoveBeside", InsertBesideOurs<false>, InsertBesidePeer<NoLock>);
TEVRIN_PAIR("List.InsertRemoveBeside.mutex", InsertBesideOurs<true>, InsertBesidePeer<std::mutex>);

// ---- Walks ----------------------------------------------------------------------

template <List::Side Direction>
void WalkOurs(benchmark::State& state) {
  List list;
  for (unsigned int i = 0; i < kEntries; ++i) list.Insert(Item(i), List::Right, nullptr);
  const List::Side start = Direction == List::Right ? List::Left : List::Right;
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (void* h = list.GetMost(start); h != nullptr; h = list.GetNext(Direction, h))
      sum += reinterpret_cast<std::uintptr_t>(list.Access(h));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
void WalkRightPeer(benchmark::State& state) {
  std::list<void*> list;
  for (unsigned int i = 0; i < kEntries; ++i) list.push_back(Item(i));
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (auto it = list.begin(); it != list.end(); ++it) sum += reinterpret_cast<std::uintptr_t>(*it);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
void WalkLeftPeer(benchmark::State& state) {
  std::list<void*> list;
  for (unsigned int i = 0; i < kEntries; ++i) list.push_back(Item(i));
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it) sum += reinterpret_cast<std::uintptr_t>(*it);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
TEVRIN_PAIR("List.WalkRight", WalkOurs<List::Right>, WalkRightPeer);
TEVRIN_PAIR("List.WalkLeft", WalkOurs<List::Left>, WalkLeftPeer);

// ---- Narrowing walk over a three-level hierarchy -------------------------------------

// Shape <- Polygon <- Square, each taking part in narrowing as the protocol
// asks (own identity, then the base's answer).
class Shape : public ANINode {
 public:
  Shape(ANIList* list) : ANINode(list, List::Right) {}
  static NarrowInstance mNarrowInstanceShape;
  static int GetNarrowInstanceID() { return mNarrowInstanceShape.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? const_cast<Shape*>(this) : ANINode::Narrow(id);
  }
};
class Polygon : public Shape {
 public:
  using Shape::Shape;
  static NarrowInstance mNarrowInstancePolygon;
  static int GetNarrowInstanceID() { return mNarrowInstancePolygon.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? const_cast<Polygon*>(this) : Shape::Narrow(id);
  }
};
class Square : public Polygon {
 public:
  using Polygon::Polygon;
  static NarrowInstance mNarrowInstanceSquare;
  static int GetNarrowInstanceID() { return mNarrowInstanceSquare.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? const_cast<Square*>(this) : Polygon::Narrow(id);
  }
};
NarrowInstance Shape::mNarrowInstanceShape;
NarrowInstance Polygon::mNarrowInstancePolygon;
NarrowInstance Square::mNarrowInstanceSquare;

// 1000 nodes cycling through the three classes.
struct ShapeList {
  ANIList list;
  std::vector<Shape*> nodes;
  ShapeList() {
    for (unsigned int i = 0; i < kEntries; ++i) {
      if (i % 3 == 0)
        nodes.push_back(new Shape(&list));
      else if (i % 3 == 1)
        nodes.push_back(new Polygon(&list));
      else
        nodes.push_back(new Square(&list));
    }
  }
  ~ShapeList() {
    for (Shape* node : nodes) delete node;
  }
};

// Counts the nodes that are a T, narrowing each.
template <class T>
void NarrowWalkOurs(benchmark::State& state) {
  ShapeList shapes;
  for (auto _ : state) {
    unsigned int found = 0;
    ANIList::Iterator it(&shapes.list, List::Right);
    while (it++) found += it->Narrow(T::GetNarrowInstanceID()) != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
template <class T>
void NarrowWalkPeer(benchmark::State& state) {
  ShapeList shapes;
  for (auto _ : state) {
    unsigned int found = 0;
    ANIList::Iterator it(&shapes.list, List::Right);
    while (it++) found += dynamic_cast<T*>(it.operator->()) != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
TEVRIN_PAIR("NodeList.NarrowWalk.middle", NarrowWalkOurs<Polygon>, NarrowWalkPeer<Polygon>);
TEVRIN_PAIR("NodeList.NarrowWalk.leaf", NarrowWalkOurs<Square>, NarrowWalkPeer<Square>);

// ---- ANINode::Move ----------------------------------------------------------------

// A node in a 64-node list moves one place right and back; the peer unlinks
// and relinks a std::list entry at the same places (one release and one
// allocation per move, as Move makes).
void MoveOurs(benchmark::State& state) {
  ANIList list;
  std::vector<ANINode*> nodes;
  for (unsigned int i = 0; i < 64; ++i) nodes.push_back(new ANINode(&list, List::Right));
  ANINode* moving = nodes[20];
  for (auto _ : state) {
    moving->Move(List::Right, 1);
    moving->Move(List::Left, 1);
  }
  benchmark::DoNotOptimize(list.GetMost(List::Left));
  for (ANINode* node : nodes) delete node;
  state.SetItemsProcessed(state.iterations() * 2);
}
void MovePeer(benchmark::State& state) {
  std::list<void*> list;
  for (unsigned int i = 0; i < 64; ++i) list.push_back(Item(i));
  auto moving = std::next(list.begin(), 20);
  void* datum = *moving;
  for (auto _ : state) {
    auto after = std::next(moving, 2);
    list.erase(moving);
    moving = list.insert(after, datum);
    auto before = std::prev(moving);
    list.erase(moving);
    moving = list.insert(before, datum);
  }
  benchmark::DoNotOptimize(list.front());
  state.SetItemsProcessed(state.iterations() * 2);
}
TEVRIN_PAIR("NodeList.Move1", MoveOurs, MovePeer);

}  // namespace
