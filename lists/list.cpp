// SPDX-License-Identifier: MIT
// list.cpp - insertion, removal and destruction of the doubly-linked list.
#include "tevrin/lists.h"

List::List(CriticalSectionFactory* factory)
    : mLeftMost(nullptr), mRightMost(nullptr), mFactory(factory), mLock(nullptr) {
  if (mFactory != nullptr) mLock = mFactory->Create();
}

List::~List() {
  // Left to right, each entry through Remove so each takes the section once;
  // the section goes back to its factory only when no entry is left.
  while (void* handle = GetMost(Left)) Remove(handle);
  if (mFactory != nullptr && mLock != nullptr) mFactory->Delete(mLock);
}

void* List::Insert(void* data, Side side, void* ref) {
  ScopedCS guard(mLock);
  Node* anchor = Convert(ref);
  Node* entry;
  // Every case allocates and fills the new entry before it writes any
  // existing link, so an allocation that throws leaves the list as it was.
  if (side == Left && anchor != nullptr && anchor->mLeft != nullptr) {
    Node* left = anchor->mLeft;
    entry = new Node(left, anchor, data);
    left->mRight = entry;
    anchor->mLeft = entry;
  } else if (side != Left && anchor != nullptr && anchor->mRight != nullptr) {
    Node* right = anchor->mRight;
    entry = new Node(anchor, right, data);
    right->mLeft = entry;
    anchor->mRight = entry;
  } else if (side == Left && mLeftMost != nullptr) {
    // No ref, or ref is the left-most entry: the new entry becomes the end.
    entry = new Node(nullptr, mLeftMost, data);
    mLeftMost->mLeft = entry;
    mLeftMost = entry;
  } else if (side != Left && mRightMost != nullptr) {
    entry = new Node(mRightMost, nullptr, data);
    mRightMost->mRight = entry;
    mRightMost = entry;
  } else {
    entry = new Node(nullptr, nullptr, data);
    mLeftMost = entry;
    mRightMost = entry;
  }
  return Convert(entry);
}

void List::Remove(void* handle) {
  ScopedCS guard(mLock);
  Node* entry = Convert(handle);
  if (entry == nullptr) return;
  if (entry->mRight != nullptr)
    entry->mRight->mLeft = entry->mLeft;
  else
    mRightMost = entry->mLeft;
  if (entry->mLeft != nullptr)
    entry->mLeft->mRight = entry->mRight;
  else
    mLeftMost = entry->mRight;
  delete entry;
}
