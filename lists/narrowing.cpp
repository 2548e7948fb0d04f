// narrowing.cpp - the identity counter and ANINode's identity.
#include "tevrin/lists.h"

// The library's identities and the counter are constant-initialised: they hold
// their values from the moment the library is mapped, before any dynamic
// initialisation of this library or of an application runs. That makes the
// numbers (ANINode 0, RDCData 1, RDCHandler 2, the application's first 3)
// certain by construction rather than by the order in which translation units
// or modules happen to be initialised. The counter starts past the library's
// own numbers because those are taken without it. The compilers are asked to
// reject any change that would turn these into dynamic initialisation.
#if defined(__clang__)
#define TEVRIN_CONSTANT_INIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__) && __GNUC__ >= 10
#define TEVRIN_CONSTANT_INIT __constinit
#else
#define TEVRIN_CONSTANT_INIT
#endif

TEVRIN_CONSTANT_INIT int NarrowInstance::mCounter = static_cast<int>(NarrowInstance::Library::Count);

TEVRIN_CONSTANT_INIT NarrowInstance ANINode::mNarrowInstanceANINode(NarrowInstance::Library::ANINodeIdentity);

void* ANINode::Narrow(int id) const {
  // The root of the protocol: no participating base to defer to.
  return id == GetNarrowInstanceID() ? const_cast<ANINode*>(this) : nullptr;
}
