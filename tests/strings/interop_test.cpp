// Tests of KXString at the edges it shares with the language and the standard
// library: characters and numbers next to the pointer conversion, ordering and
// hashing, std::string_view and std::string, and streams.
#include <algorithm>  // std::find
#include <cstddef>    // std::size_t
#include <cstring>    // std::strlen, std::strcmp
#include <iterator>   // std::begin, std::end
#include <string>
#include <type_traits>  // std::void_t, std::declval
#include <utility>      // std::declval

#include <gtest/gtest.h>

#include "string_probe.h"
#include "tevrin/strings.h"

namespace {

using Tevrin33::KXString;
using tevrin_test::StringProbe;

// ---- Which expressions compile ---------------------------------------------------

// Detection of an expression's validity: each trait is true exactly when the
// expression would compile.
template <class A, class B, class = void>
struct CanAdd : std::false_type {};
template <class A, class B>
struct CanAdd<A, B, std::void_t<decltype(std::declval<A>() + std::declval<B>())>> : std::true_type {};

template <class A, class B, class = void>
struct CanAddTo : std::false_type {};
template <class A, class B>
struct CanAddTo<A, B, std::void_t<decltype(std::declval<A&>() += std::declval<B>())>> : std::true_type {};

template <class A, class B, class = void>
struct CanSubtract : std::false_type {};
template <class A, class B>
struct CanSubtract<A, B, std::void_t<decltype(std::declval<A>() - std::declval<B>())>> : std::true_type {};

// The literal 0 is a null pointer constant, which no value of type int is, so
// it needs expressions of its own.
template <class S, class = void>
struct CanAddZero : std::false_type {};
template <class S>
struct CanAddZero<S, std::void_t<decltype(std::declval<S>() + 0)>> : std::true_type {};
template <class S, class = void>
struct CanAddToZero : std::false_type {};
template <class S>
struct CanAddToZero<S, std::void_t<decltype(0 + std::declval<S>())>> : std::true_type {};
template <class S, class = void>
struct CanAppendZero : std::false_type {};
template <class S>
struct CanAppendZero<S, std::void_t<decltype(std::declval<S&>() += 0)>> : std::true_type {};

enum Colour { kRed, kGreen };
enum class Shape { kSquare };

// A number of type N added on either side, or appended.
template <class N>
constexpr bool kNumberCompiles =
    CanAdd<const KXString&, N>::value || CanAdd<N, const KXString&>::value || CanAddTo<KXString, N>::value;

static_assert(!kNumberCompiles<int>, "s + 1");
static_assert(!kNumberCompiles<unsigned>, "s + 1u");
static_assert(!kNumberCompiles<long>, "s + 1L");
static_assert(!kNumberCompiles<long long>, "s + 1LL");
static_assert(!kNumberCompiles<std::size_t>, "s + size");
static_assert(!kNumberCompiles<short>, "s + short");
static_assert(!kNumberCompiles<bool>, "s + true");
static_assert(!kNumberCompiles<signed char>, "s + signed char");
static_assert(!kNumberCompiles<unsigned char>, "s + unsigned char");
static_assert(!kNumberCompiles<wchar_t>, "s + L'x'");
static_assert(!kNumberCompiles<char16_t>, "s + u'x'");
static_assert(!kNumberCompiles<char32_t>, "s + U'x'");
static_assert(!kNumberCompiles<Colour>, "s + an unscoped enumerator");
static_assert(!kNumberCompiles<Shape>, "s + a scoped enumerator");
static_assert(!kNumberCompiles<const int&>, "s + a const int lvalue");

static_assert(!CanAddZero<const KXString&>::value, "s + 0 (not null text)");
static_assert(!CanAddToZero<const KXString&>::value, "0 + s");
static_assert(!CanAppendZero<KXString>::value, "s += 0");

static_assert(!CanSubtract<const KXString&, int>::value, "s - 1");
static_assert(!CanSubtract<int, const KXString&>::value, "1 - s");
static_assert(!CanSubtract<const KXString&, char>::value, "s - 'x'");
static_assert(!CanSubtract<const KXString&, const KXString&>::value, "s - t");
static_assert(!CanSubtract<const KXString&, const char*>::value, "s - text");
static_assert(!CanSubtract<const char*, const KXString&>::value, "text - s");
static_assert(!CanSubtract<const KXString&, double>::value, "s - 1.0");
static_assert(!CanSubtract<const StringProbe&, int>::value, "a derived string - 1");

// What users write, and must go on compiling.
static_assert(CanAdd<const KXString&, char>::value, "s + 'x'");
static_assert(CanAdd<char, const KXString&>::value, "'x' + s");
static_assert(CanAddTo<KXString, char>::value, "s += 'x'");
static_assert(CanAdd<const KXString&, const char*>::value, "s + text");
static_assert(CanAdd<const char*, const KXString&>::value, "text + s");
static_assert(CanAdd<const KXString&, const char (&)[3]>::value, "s + \"ab\"");
static_assert(CanAdd<const char (&)[3], const KXString&>::value, "\"ab\" + s");
static_assert(CanAdd<const KXString&, const KXString&>::value, "s + t");
static_assert(CanAdd<const KXString&, std::nullptr_t>::value, "s + nullptr");
static_assert(CanAdd<std::nullptr_t, const KXString&>::value, "nullptr + s");
static_assert(CanAddTo<KXString, const char*>::value, "s += text");
static_assert(CanAddTo<KXString, const KXString&>::value, "s += t");
static_assert(CanAddTo<KXString, std::nullptr_t>::value, "s += nullptr");
static_assert(!CanAddTo<const KXString, char>::value, "a const string is not appended to");

template <class T>
using Sum = decltype(std::declval<const KXString&>() + std::declval<T>());
static_assert(std::is_same<Sum<char>, KXString>::value, "s + 'x' is a string");
static_assert(std::is_same<decltype('x' + std::declval<const KXString&>()), KXString>::value, "'x' + s");

// ---- Characters --------------------------------------------------------------------

TEST(KXStringCharacters, AddedOnEitherSideOrAppended) {
  const KXString s("ab");
  struct Case {
    const char* name;
    KXString result;
    const char* text;
  };
  const Case cases[] = {
      {"s + 'x'", s + '!', "ab!"},
      {"'x' + s", '!' + s, "!ab"},
      {"'x' + empty", '!' + KXString(), "!"},
      {"empty + 'x'", KXString() + '!', "!"},
      {"no buffer + 'x'", KXString::OwnString(nullptr) + '!', "!"},
      {"'x' + no buffer", '!' + KXString::OwnString(nullptr), "!"},
      {"byte above 0x7f", s + '\xe9', "ab\xe9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.result.Access(), c.text);
    EXPECT_EQ(c.result.Length(), std::strlen(c.text));
    EXPECT_EQ(StringProbe::Capacity(c.result), std::strlen(c.text) + 1) << "exact fit";
  }
  EXPECT_STREQ(s.Access(), "ab");

  KXString appended("ab");
  appended += 'c';
  (appended += 'd') += 'e';
  EXPECT_STREQ(appended.Access(), "abcde");
}

TEST(KXStringCharacters, NulAppendsNothingAndShares) {
  KXString s("ab");
  EXPECT_EQ((s + '\0').Access(), s.Access());
  EXPECT_EQ(('\0' + s).Access(), s.Access());

  const KXString shared(s);
  s += '\0';
  EXPECT_STREQ(s.Access(), "ab");
  EXPECT_EQ(s.Access(), shared.Access()) << "nothing appended, nothing copied";
}

// Appending a character to a shared string is copy-on-write, as every append.
TEST(KXStringCharacters, AppendToASharedStringLeavesTheOtherHolder) {
  KXString a("ab");
  const KXString b(a);
  a += 'c';
  EXPECT_STREQ(a.Access(), "abc");
  EXPECT_STREQ(b.Access(), "ab");
}

// The uses next to the new operators behave as they did.
TEST(KXStringCharacters, TextOperandsAndTheConversionAreUnchanged) {
  const KXString s("ab");
  EXPECT_EQ((s + nullptr).Access(), s.Access());
  EXPECT_EQ((nullptr + s).Access(), s.Access());
  EXPECT_EQ((s + "").Access(), s.Access());
  EXPECT_STREQ((s + "cd").Access(), "abcd");
  EXPECT_STREQ(("cd" + s).Access(), "cdab");
  EXPECT_STREQ((s + s).Access(), "abab");
  const char* null = nullptr;
  EXPECT_EQ((s + null).Access(), s.Access());
  KXString t("x");
  t += null;
  t += nullptr;
  EXPECT_STREQ(t.Access(), "x");
  // Where text is expected, the string passes as its buffer.
  EXPECT_EQ(std::strlen(s), 2u);
  EXPECT_EQ(std::strcmp(s, "ab"), 0);
  EXPECT_EQ(s[1], 'b');
}

// ---- Comparison with the text on the left ------------------------------------------

// Inside namespace std, whose own operator== hides one at global scope, a
// comparison with the text on the left must still compare text.
TEST(KXStringCompare, TextOnTheLeftFromStandardAlgorithms) {
  const char first[] = {'a', 'b', '\0'};
  const char second[] = {'c', 'd', '\0'};
  const char* const texts[] = {first, second, nullptr};
  const KXString wanted("cd");
  EXPECT_EQ(std::find(std::begin(texts), std::end(texts), wanted), texts + 1);
  EXPECT_EQ(std::find(std::begin(texts), std::end(texts), KXString("zz")), std::end(texts));
  // A null text is never equal, even to the empty string.
  EXPECT_EQ(std::find(std::begin(texts), std::end(texts), KXString()), std::end(texts));
  EXPECT_FALSE(nullptr == KXString());
  EXPECT_TRUE(nullptr != KXString());
}

}  // namespace
