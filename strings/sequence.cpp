// SPDX-License-Identifier: MIT
// KXStringSequence: shared references to string representations in a CVArray.
#include "tevrin/strings.h"

namespace Tevrin33 {
namespace {

constexpr unsigned int kSequenceGranularity = 10;

KXString::KXStringObject* AsObject(void* slot) { return static_cast<KXString::KXStringObject*>(slot); }

}  // namespace

KXStringSequence::KXStringSequence() : mStrings(kSequenceGranularity) {}

// Delegating first makes the sequence complete before the entries arrive, so
// a failure part way through runs the destructor and gives back what was taken.
KXStringSequence::KXStringSequence(const KXStringSequence& other) : KXStringSequence() {
  for (unsigned int index = 0; index < other.Count(); ++index) Append(other.Get(index));
}

KXStringSequence::~KXStringSequence() { Clear(); }

KXStringSequence& KXStringSequence::operator=(const KXStringSequence& other) {
  if (&other == this) return *this;
  Clear();
  for (unsigned int index = 0; index < other.Count(); ++index) Append(other.Get(index));
  return *this;
}

void KXStringSequence::Append(const KXString& s) {
  // The reference is taken only once the slot holds the pointer, so an entry
  // that cannot be stored leaves the count as it was.
  if (mStrings.Append(s.mObject)) s.mObject->IncRef();
}

unsigned int KXStringSequence::Count() const noexcept { return mStrings.Count(); }

KXString KXStringSequence::Get(unsigned int index) const {
  if (index >= mStrings.Count()) return KXString(0u);
  return KXString(AsObject(mStrings.Get(index))->IncRef());
}

void KXStringSequence::Remove(unsigned int index) {
  if (index >= mStrings.Count()) return;
  AsObject(mStrings.Get(index))->DecRef();
  mStrings.Remove(index);
}

void KXStringSequence::Clear() {
  for (unsigned int index = 0; index < mStrings.Count(); ++index) {
    if (KXString::KXStringObject* entry = AsObject(mStrings.Get(index))) {
      entry->DecRef();
      mStrings.Set(index, nullptr);
    }
  }
  mStrings.Clear();
}

}  // namespace Tevrin33
