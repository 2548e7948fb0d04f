// SPDX-License-Identifier: MIT
// A program that crashes with an access violation, for the test that a
// crashing test program fails at once where tests run through an emulator.

int main(int argc, char**) {
  // Both the pointer and the write are volatile, so that the compiler can
  // neither see the null nor drop the write as dead.
  volatile int* volatile target = argc > 100 ? &argc : nullptr;
  *target = 1;
  return 0;
}
