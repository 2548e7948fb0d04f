// SPDX-License-Identifier: MIT
// dispatch.cpp - data, handlers and the dispatcher's walks by label.
#include "tevrin/dispatch.h"

#include <cstdint>  // std::uint32_t

#include "lists/library_identity.h"

TEVRIN_CONSTANT_INIT NarrowInstance RDCData::mNarrowInstanceRDCData(NarrowInstance::Library::RDCDataIdentity);
TEVRIN_CONSTANT_INIT NarrowInstance
    RDCHandler::mNarrowInstanceRDCHandler(NarrowInstance::Library::RDCHandlerIdentity);

namespace {

// The handler a node narrows to; null for a node of another kind.
RDCHandler* AsHandler(ANINode* node) {
  return static_cast<RDCHandler*>(node->Narrow(RDCHandler::GetNarrowInstanceID()));
}

// The walk shared by every lookup: the left-most handler of `chain` bearing
// `label`, or null, and its position counting every node from 0 (stored
// through `position` when that is non-null and a handler is found). Comparing
// a shared copy of the label allocates nothing.
RDCHandler* Locate(RDCDispatcher& chain, const Tevrin33::KXString& label, std::uint32_t* position) {
  std::uint32_t here = 0;
  ANIList::Iterator walk(&chain, List::Right);
  for (; walk++; ++here) {
    RDCHandler* handler = AsHandler(walk.operator->());
    if (handler != nullptr && handler->GetLabel() == label) {
      if (position != nullptr) *position = here;
      return handler;
    }
  }
  return nullptr;
}

// Where the reordering operations put the handler they move.
enum class Placement { SomewhereBefore, ImmediatelyAfter, ImmediatelyBefore };

// Finds both handlers and moves the first once at most, as `placement`
// requires.
void Reorder(RDCDispatcher& chain, const Tevrin33::KXString& a, const Tevrin33::KXString& b,
             Placement placement) {
  std::uint32_t from = 0;  // position of the handler to move
  std::uint32_t to = 0;    // position of the handler it is placed against
  RDCHandler* moving = Locate(chain, a, &from);
  if (moving == nullptr || Locate(chain, b, &to) == nullptr || from == to) return;

  // Move(side, n) leaves the handler just beyond the n-th node it passes. The
  // counts below are the distances to the place beside the other handler, so
  // the walk inside Move never runs off the chain; 0 means the handler
  // already stands there, and must not reach Move, which would send it to
  // the end.
  List::Side side = List::Left;
  std::uint32_t places = 0;
  if (from > to) {
    places = placement == Placement::ImmediatelyAfter ? from - to - 1 : from - to;
  } else if (placement != Placement::SomewhereBefore) {
    side = List::Right;
    places = placement == Placement::ImmediatelyBefore ? to - from - 1 : to - from;
  }
  if (places != 0) moving->Move(side, places);
}

}  // namespace

// ---- RDCData ----------------------------------------------------------------

void* RDCData::Narrow(int id) const {
  return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<RDCData*>(this)) : nullptr;
}

// ---- RDCHandler -------------------------------------------------------------

// The base links the node in before mLabel is built; should building the label
// throw, the fully built base is destroyed on the way out and unlinks it again.
RDCHandler::RDCHandler(RDCDispatcher* dispatcher, List::Side side)
    : ANINode(dispatcher, side), mDispatcher(dispatcher), mLabel(), mActive(false) {}

RDCHandler::~RDCHandler() = default;

void* RDCHandler::Narrow(int id) const {
  return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<RDCHandler*>(this))
                                     : ANINode::Narrow(id);
}

void RDCHandler::Activate() {
  if (!mActive && mLabel.Length() != 0) mActive = true;
}

bool RDCHandler::Activate(const Tevrin33::KXString& label) {
  // The empty label is refused whenever the handler was built on a
  // dispatcher, which needs no look at the dispatcher itself. The search for
  // a label already borne does need the chain, and only a linked handler may
  // consult it: mList is cleared when the dispatcher is destroyed (or a move
  // fails), while mDispatcher keeps the old address, which may then name
  // freed memory.
  if (mDispatcher != nullptr) {
    if (label.Length() == 0) return mActive;
    if (mList != nullptr && mDispatcher->Find(label) != nullptr) return mActive;
  }
  mLabel = label;
  Activate();
  return mActive;
}

void RDCHandler::Process(RDCData*) {}

// ---- RDCDispatcher ----------------------------------------------------------

RDCDispatcher::RDCDispatcher(CriticalSectionFactory* factory) : ANIList(factory) {}

RDCDispatcher::~RDCDispatcher() = default;

RDCHandler* RDCDispatcher::Find(const Tevrin33::KXString& label) { return Locate(*this, label, nullptr); }

void RDCDispatcher::Process(RDCData* data) {
  if (data == nullptr) return;
  // The iterator stands on the running handler's entry, which stays valid
  // because that handler is neither moved nor destroyed while it runs; every
  // other node may change, and the next step reads the chain as it is then.
  ANIList::Iterator walk(this, List::Right);
  while (walk++) {
    RDCHandler* handler = AsHandler(walk.operator->());
    if (handler == nullptr || !handler->mActive) continue;
    data->mContinue = data->mDefaultContinue;
    handler->Process(data);
    if (!data->mContinue) return;
  }
}

void RDCDispatcher::Order(const Tevrin33::KXString& a, const Tevrin33::KXString& b) {
  Reorder(*this, a, b, Placement::SomewhereBefore);
}

void RDCDispatcher::PlaceAfter(const Tevrin33::KXString& a, const Tevrin33::KXString& b) {
  Reorder(*this, a, b, Placement::ImmediatelyAfter);
}

void RDCDispatcher::PlaceBefore(const Tevrin33::KXString& a, const Tevrin33::KXString& b) {
  Reorder(*this, a, b, Placement::ImmediatelyBefore);
}
