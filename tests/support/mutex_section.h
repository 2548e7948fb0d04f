// SPDX-License-Identifier: MIT
// mutex_section.h - the examples' std::mutex section, for the tests and benchmarks.
//
// One definition, kept with the examples: they are installed and built on
// their own against the installed package, so the section lives beside them.
#ifndef TEVRIN_TESTS_MUTEX_SECTION_H
#define TEVRIN_TESTS_MUTEX_SECTION_H

#include "../../examples/mutex_section.h"

#endif  // TEVRIN_TESTS_MUTEX_SECTION_H
