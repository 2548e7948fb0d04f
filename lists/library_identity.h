// SPDX-License-Identifier: MIT
// library_identity.h - the check on the library's own narrowing identities.
//
// The identities of ANINode, RDCData and RDCHandler and the counter that an
// application's identities number from are constant-initialised: they hold
// their values from the moment the library is mapped, before any dynamic
// initialisation of this library or of an application runs. That makes the
// numbers (ANINode 0, RDCData 1, RDCHandler 2, the application's first 3)
// certain by construction rather than by the order in which translation units
// or modules happen to be initialised. The library's identities take their
// numbers from NarrowInstance::Library, not from the counter, which therefore
// starts past them.
//
// Each of those definitions carries TEVRIN_CONSTANT_INIT, so that the compiler
// rejects any change that would turn it into dynamic initialisation. Where the
// compiler has no such check (MSVC in C++17), the definitions are the same,
// unchecked.
#ifndef TEVRIN_LISTS_LIBRARY_IDENTITY_H
#define TEVRIN_LISTS_LIBRARY_IDENTITY_H

#if defined(__clang__)
#define TEVRIN_CONSTANT_INIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__) && __GNUC__ >= 10
#define TEVRIN_CONSTANT_INIT __constinit
#else
#define TEVRIN_CONSTANT_INIT
#endif

#endif  // TEVRIN_LISTS_LIBRARY_IDENTITY_H
