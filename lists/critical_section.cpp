// SPDX-License-Identifier: MIT
// critical_section.cpp - the do-nothing lock and its factory (the scope guard is inline in lists.h).
#include "tevrin/lists.h"

// Out of line so that the vtables and the destructors live in the library.
CriticalSection::~CriticalSection() = default;
void CriticalSection::Enter() {}
void CriticalSection::Leave() {}

CriticalSectionFactory::~CriticalSectionFactory() = default;
CriticalSection* CriticalSectionFactory::Create() { return nullptr; }

// Sections come from a plain single-object new (see Create), so a plain
// delete through the virtual destructor is the matching release.
void CriticalSectionFactory::Delete(CriticalSection* section) { delete section; }
