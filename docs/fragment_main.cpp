// SPDX-License-Identifier: MIT
// fragment_main.cpp - the entry point of the programs built from the guides'
// code. The guides hold declarations and functions only; linking them into a
// program checks that everything they use is exported by the library.
int main() { return 0; }
