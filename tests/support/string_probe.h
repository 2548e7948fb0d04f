// SPDX-License-Identifier: MIT
// string_probe.h - read access to a KXString's representation, and strings with NULs inside, for the tests
// and fuzz targets.
#ifndef TEVRIN_TESTS_STRING_PROBE_H
#define TEVRIN_TESTS_STRING_PROBE_H

#include <cstring>  // std::memcpy
#include <string>
#include <string_view>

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

// A string of bytes.size() characters whose buffer holds `bytes`, NULs
// included: a string of that length written through Access(false), the only
// way a NUL gets inside one.
inline Tevrin33::KXString WithBytes(std::string_view bytes) {
  Tevrin33::KXString s(std::string(bytes.size(), 'x').c_str());
  if (!bytes.empty()) std::memcpy(s.Access(false), bytes.data(), bytes.size());
  return s;
}

}  // namespace tevrin_test

#endif  // TEVRIN_TESTS_STRING_PROBE_H
