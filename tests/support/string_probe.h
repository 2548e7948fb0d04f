// string_probe.h - read access to a KXString's representation for the tests and fuzz targets.
#ifndef TEVRIN_TESTS_STRING_PROBE_H
#define TEVRIN_TESTS_STRING_PROBE_H

#include "tevrin/strings.h"

namespace tevrin_test {

// The representation is protected; a pointer to the member, formed inside a
// derived class, reads it from any KXString without pretending that the
// string is of the derived type.
class StringProbe : public Tevrin33::KXString {
 public:
  static const KXStringObject& Rep(const KXString& s) { return *(s.*(&StringProbe::mObject)); }
  static unsigned int Capacity(const KXString& s) { return Rep(s).mCapacity; }
  static unsigned int RefCount(const KXString& s) { return Rep(s).mRefCount; }
};

}  // namespace tevrin_test

#endif  // TEVRIN_TESTS_STRING_PROBE_H
