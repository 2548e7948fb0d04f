// SPDX-License-Identifier: MIT
// array_probe.h - read access to a pointer array's block for the tests and fuzz targets.
#ifndef TEVRIN_TESTS_ARRAY_PROBE_H
#define TEVRIN_TESTS_ARRAY_PROBE_H

#include "tevrin/arrays.h"

namespace tevrin_test {

// Reads the protected members of any array through pointers to members formed
// here, and opens CheckSize (shrinking included) as a derived class may use it.
class ArrayProbe : public CVArray {
 public:
  using CVArray::CVArray;
  using VArray::CheckSize;

  static unsigned int Granularity(const VArray& a) { return a.*(&ArrayProbe::mGranularity); }
  static unsigned int Size(const VArray& a) { return a.*(&ArrayProbe::mSize); }
  static void* const* Items(const VArray& a) { return a.*(&ArrayProbe::mItems); }
};

}  // namespace tevrin_test

#endif  // TEVRIN_TESTS_ARRAY_PROBE_H
