// SPDX-License-Identifier: MIT
// narrowing.cpp - the identity counter and ANINode's identity.
#include "tevrin/lists.h"

#include "library_identity.h"

TEVRIN_CONSTANT_INIT int NarrowInstance::mCounter = static_cast<int>(NarrowInstance::Library::Count);

TEVRIN_CONSTANT_INIT NarrowInstance ANINode::mNarrowInstanceANINode(NarrowInstance::Library::ANINodeIdentity);

void* ANINode::Narrow(int id) const {
  // The root of the protocol: no participating base to defer to.
  return id == GetNarrowInstanceID() ? const_cast<ANINode*>(this) : nullptr;
}
