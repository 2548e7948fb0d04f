// SPDX-License-Identifier: MIT
// node_list.cpp - the self-linking node list and its nodes.
#include "tevrin/lists.h"

ANIList::ANIList(CriticalSectionFactory* factory) : List(factory) {}

ANIList::~ANIList() {
  // Cut the nodes loose first, so that none of them touches this list again;
  // their handles are left as they are. ~List then frees the entries.
  Iterator node(this, List::Right);
  while (node++) node->mList = nullptr;
}

ANINode::ANINode(ANIList* list, List::Side side) : mList(list), mHandle(nullptr) {
  if (mList != nullptr) mHandle = mList->Insert(this, side, nullptr);
}

ANINode::~ANINode() {
  if (mList != nullptr && mHandle != nullptr) mList->Remove(mHandle);
}

void ANINode::Move(List::Side side, TevrinULong n) {
  if (mList == nullptr || mHandle == nullptr) return;

  // The counting walk runs without the section. A zero n, or a walk that runs
  // off the end, leaves the target null, which sends the node to the side end.
  void* target = nullptr;
  if (n != 0) {
    target = mHandle;
    for (TevrinULong step = 0; step < n && target != nullptr; ++step) target = mList->GetNext(side, target);
  }

  ANIList* list = mList;
  list->Remove(mHandle);
  // Between the removal and the insertion the node has no entry. Record that
  // before inserting: should the insertion throw, the node stays unlinked, so
  // neither its destructor nor a later Move touches the list, and the
  // exception reaches the caller with the other entries intact. Recording it
  // only after the removal keeps the node linked where it was should the
  // removal itself throw (a section that refuses to be entered).
  mList = nullptr;
  mHandle = nullptr;
  mHandle = list->Insert(this, side, target);
  mList = list;
}
