// SPDX-License-Identifier: MIT
// SimpLex's own Output operations, which do nothing.
//
// Apart from the scan on purpose: where the compiler sees these empty bodies
// it guesses them as the likely target of every Output call in the scan, and
// tests for them before each call, holding more values across it.
#include "tevrin/lexer.h"

void SimpLex::Output(int /*token*/) {}

void SimpLex::Output(char /*ch*/) {}
