// SPDX-License-Identifier: MIT
// Compile-time checks of SimpLex::Input's overloads as users call them: a C
// string alone does not compile, while a character, the literal 0 and a
// buffer with its length do. Built into the lexer's tests (C++17) and on its
// own as C++20 and C++23.
#include <cstddef>      // std::size_t
#include <type_traits>  // std::void_t, std::true_type, std::false_type
#include <utility>      // std::declval

#include "tevrin/lexer.h"

namespace {

template <class Argument, class = void>
struct CanInput : std::false_type {};
template <class Argument>
struct CanInput<Argument, std::void_t<decltype(std::declval<SimpLex&>().Input(std::declval<Argument>()))>>
    : std::true_type {};

template <class Argument, class = void>
struct CanInputBuffer : std::false_type {};
template <class Argument>
struct CanInputBuffer<
    Argument, std::void_t<decltype(std::declval<SimpLex&>().Input(std::declval<Argument>(), std::size_t{1}))>>
    : std::true_type {};

template <class = void, class = void>
struct CanInputZero : std::false_type {};
template <class Unused>
struct CanInputZero<Unused, std::void_t<decltype(std::declval<SimpLex&>().Input(0))>> : std::true_type {};

static_assert(!CanInput<const char*>::value, "Input(const char*) must not compile: Input(text, length)");
static_assert(!CanInput<char*>::value, "Input(char*) must not compile");
static_assert(!CanInput<const char (&)[5]>::value, "Input(\"text\") must not compile");
static_assert(!CanInput<char (&)[5]>::value, "Input(char array) must not compile");
static_assert(CanInput<char>::value, "Input(char) feeds one character");
static_assert(CanInput<unsigned char>::value, "Input(unsigned char) converts as before");
static_assert(CanInputZero<>::value, "Input(0) feeds a NUL, as before");
static_assert(CanInputBuffer<const char*>::value && CanInputBuffer<char*>::value,
              "Input(text, length) takes any character pointer");

}  // namespace
