// SPDX-License-Identifier: MIT
// Tests of KXString at the edges it shares with the language and the standard
// library: characters and numbers next to the pointer conversion, ordering and
// hashing, std::string_view and std::string, and streams.
#include <algorithm>   // std::find
#include <cstddef>     // std::size_t
#include <cstring>     // std::memcpy, std::strlen, std::strcmp
#include <functional>  // std::hash
#include <iterator>    // std::begin, std::end
#include <map>         // keyed by KXString
#include <set>         // keyed by KXString
#include <string>
#include <string_view>
#include <type_traits>    // std::void_t
#include <unordered_map>  // keyed by KXString
#include <unordered_set>  // keyed by KXString
#include <utility>        // std::declval, std::swap
#include <vector>

#include <gtest/gtest.h>

#include "string_probe.h"
#include "tevrin/strings.h"

namespace {

using Tevrin33::KXString;
using tevrin_test::StringProbe;
using tevrin_test::WithBytes;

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
// A floating-point value would convert to a char: `s + 65.0` appending 'A'.
static_assert(!kNumberCompiles<double>, "s + 2.5");
static_assert(!kNumberCompiles<float>, "s + 65.0f");
static_assert(!kNumberCompiles<long double>, "s + 1.0L");
static_assert(!kNumberCompiles<const double&>, "s + a const double lvalue");
#if defined(__cpp_char8_t)
static_assert(!kNumberCompiles<char8_t>, "s + u8'x'");
#endif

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

// A character is no room size, in any initialisation; the other integers
// still are, and text, views and null still make strings.
static_assert(!std::is_constructible<KXString, char>::value, "KXString('x')");
static_assert(!std::is_constructible<KXString, signed char>::value, "KXString(signed char)");
static_assert(!std::is_constructible<KXString, unsigned char>::value, "KXString(unsigned char)");
static_assert(!std::is_constructible<KXString, const char&>::value, "KXString(a char lvalue)");
static_assert(!std::is_convertible<char, KXString>::value, "KXString s = 'x'");
static_assert(!std::is_constructible<StringProbe, char>::value, "a derived string inherits the refusal");
static_assert(std::is_constructible<KXString, int>::value && std::is_constructible<KXString, unsigned>::value,
              "KXString(16), KXString(16u): room for 16 characters");
static_assert(!std::is_convertible<unsigned, KXString>::value, "room is asked for explicitly");
static_assert(std::is_convertible<const char*, KXString>::value, "text converts");
static_assert(std::is_convertible<std::nullptr_t, KXString>::value, "null converts");
static_assert(std::is_constructible<KXString, std::string_view>::value, "a view, explicitly");

// A string is no truth value: every test for truth is refused, while the
// pointer conversion still serves functions that take text.
template <class S, class = void>
struct CanTestTruth : std::false_type {};
template <class S>
struct CanTestTruth<S, std::void_t<decltype(static_cast<bool>(std::declval<S>()))>> : std::true_type {};
template <class S, class = void>
struct CanNegate : std::false_type {};
template <class S>
struct CanNegate<S, std::void_t<decltype(!std::declval<S>())>> : std::true_type {};
template <class A, class B, class = void>
struct CanAnd : std::false_type {};
template <class A, class B>
struct CanAnd<A, B, std::void_t<decltype(std::declval<A>() && std::declval<B>())>> : std::true_type {};
template <class A, class B, class = void>
struct CanOr : std::false_type {};
template <class A, class B>
struct CanOr<A, B, std::void_t<decltype(std::declval<A>() || std::declval<B>())>> : std::true_type {};
template <class S, class = void>
struct CanChoose : std::false_type {};
template <class S>
struct CanChoose<S, std::void_t<decltype(std::declval<S>() ? 1 : 2)>> : std::true_type {};
static_assert(!CanTestTruth<const KXString&>::value && !std::is_constructible<bool, KXString>::value,
              "if (s), bool b(s)");
static_assert(!CanNegate<const KXString&>::value, "!s");
static_assert(!CanAnd<const KXString&, const KXString&>::value && !CanAnd<bool, const KXString&>::value,
              "s && t, true && s");
static_assert(!CanOr<const KXString&, bool>::value, "s || true");
static_assert(!CanChoose<const KXString&>::value, "s ? a : b");
static_assert(!CanTestTruth<const StringProbe&>::value, "a derived string is no truth value either");
static_assert(std::is_convertible<const KXString&, const char*>::value, "the text conversion stays");

// <<= takes a 32-bit unsigned value: floating-point values and wider integers
// are refused; narrower integers, a negative int included, convert as C++
// converts them.
template <class N, class = void>
struct CanAppendDigits : std::false_type {};
template <class N>
struct CanAppendDigits<N, std::void_t<decltype(std::declval<KXString&>() <<= std::declval<N>())>>
    : std::true_type {};
static_assert(!CanAppendDigits<double>::value && !CanAppendDigits<float>::value &&
                  !CanAppendDigits<long double>::value && !CanAppendDigits<const double&>::value,
              "s <<= 3.7");
static_assert(!CanAppendDigits<long long>::value && !CanAppendDigits<unsigned long long>::value,
              "s <<= 5000000000LL");
static_assert(CanAppendDigits<long>::value == (sizeof(long) == 4), "a long where it is 32 bits only");
static_assert(CanAppendDigits<std::size_t>::value == (sizeof(std::size_t) == 4),
              "a size where it is 32 bits");
static_assert(CanAppendDigits<int>::value && CanAppendDigits<unsigned>::value &&
                  CanAppendDigits<TevrinULong>::value && CanAppendDigits<unsigned short>::value,
              "s <<= n");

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

// What the refusals above leave as it was: the room-for-n count from other
// integers, null and zero as null text, the conversion for C functions, and
// <<= of a negative int, which converts as C++ converts it.
TEST(KXStringRefusals, TheFormsBesideThemWorkAsBefore) {
  const KXString room(16);
  EXPECT_EQ(room.Length(), 0u);
  EXPECT_EQ(StringProbe::Capacity(room), 17u);
  const KXString s("ab");
  EXPECT_FALSE(s == nullptr);
  EXPECT_TRUE(s != 0);
  EXPECT_TRUE(s != nullptr);
  EXPECT_EQ(std::strlen(s), 2u);
  EXPECT_TRUE(s.Length() != 0 && s != "");
  EXPECT_TRUE(KXString() == "");
  KXString digits;
  const int negative = -1;
  digits <<= negative;
  digits <<= 4294967295u;
  EXPECT_STREQ(digits.Access(), "42949672954294967295");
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

// ---- Ordering and hashing ----------------------------------------------------------

// Every ordering operator for the operands `a` and `b`, against the sign that
// comparing their texts must give.
template <class A, class B>
void ExpectOrder(const A& a, const B& b, int sign) {
  EXPECT_EQ(a < b, sign < 0);
  EXPECT_EQ(a <= b, sign <= 0);
  EXPECT_EQ(a > b, sign > 0);
  EXPECT_EQ(a >= b, sign >= 0);
#if defined(__cpp_lib_three_way_comparison)
  // <=> agrees, the language's rewrites with the string on the right included.
  const std::weak_ordering order = a <=> b;
  EXPECT_EQ(order < 0, sign < 0);
  EXPECT_EQ(order == 0, sign == 0);
  EXPECT_EQ(order > 0, sign > 0);
#endif
}

TEST(KXStringOrder, BytesCompareAsUnsignedAndNullIsEmpty) {
  struct Case {
    const char* a;  // null: a string without buffer, or a null text
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"", "", 0},      {"a", "a", 0},         {"a", "b", -1},       {"b", "a", 1},
      {"ab", "a", 1},   {"a", "ab", -1},       {"", "a", -1},        {"abc", "abd", -1},
      {nullptr, "", 0}, {nullptr, "a", -1},    {"a", nullptr, 1},    {nullptr, nullptr, 0},
      {"\xe9", "a", 1}, {"a\x80", "a\x7f", 1}, {"\x01", "\xff", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)"));
    const KXString a = c.a != nullptr ? KXString(c.a) : KXString::OwnString(nullptr);
    const KXString b = c.b != nullptr ? KXString(c.b) : KXString::OwnString(nullptr);
    ExpectOrder(a, b, c.sign);
    ExpectOrder(a, c.b, c.sign);
    ExpectOrder(c.a, b, c.sign);
    // Views and std::string on either side (a view is never null: null text
    // stands for the empty view here).
    const std::string_view viewA = c.a != nullptr ? c.a : "";
    const std::string_view viewB = c.b != nullptr ? c.b : "";
    ExpectOrder(a, viewB, c.sign);
    ExpectOrder(viewA, b, c.sign);
    ExpectOrder(a, std::string(viewB), c.sign);
    ExpectOrder(std::string(viewA), b, c.sign);
    EXPECT_EQ(a == viewB, c.sign == 0);
    EXPECT_EQ(a != viewB, c.sign != 0);
    EXPECT_EQ(viewA == b, c.sign == 0);
    EXPECT_EQ(viewA != b, c.sign != 0);
    EXPECT_EQ(a == std::string(viewB), c.sign == 0);
    EXPECT_EQ(a != std::string(viewB), c.sign != 0);
    EXPECT_EQ(std::string(viewA) == b, c.sign == 0);
    EXPECT_EQ(std::string(viewA) != b, c.sign != 0);
  }
  // Addresses play no part: the left text lies after the right one in memory.
  const char texts[] = {'b', '\0', 'a', '\0'};
  ExpectOrder(KXString(texts + 2), KXString(texts), -1);
  ExpectOrder(texts + 2, KXString(texts), -1);
}

TEST(KXStringOrder, KeysOfAMapAreTexts) {
  std::map<KXString, int> counts;
  for (const char* word : {"b", "a", "b", "\xe9", "a", "b"}) ++counts[KXString(word)];
  std::vector<std::string> keys;
  for (const auto& entry : counts) keys.emplace_back(entry.first.View());
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "\xe9"}));
  EXPECT_EQ(counts[KXString("a")], 2);
  EXPECT_EQ(counts[KXString("b")], 3);
  // A string without buffer is the empty key.
  counts[KXString()] = 7;
  EXPECT_EQ(counts[KXString::OwnString(nullptr)], 7);
  EXPECT_EQ(counts.size(), 4u);
}

TEST(KXStringHash, EqualTextsHashEquallyAndKeyAnUnorderedMap) {
  const std::hash<KXString> hash;
  const char separate[] = {'x', 'y', '\0'};
  EXPECT_EQ(hash(KXString("xy")), hash(KXString(separate)));
  EXPECT_EQ(hash(KXString("xy")), std::hash<std::string_view>()("xy"));
  EXPECT_EQ(hash(KXString::OwnString(nullptr)), hash(KXString()));
  static_assert(noexcept(hash(std::declval<const KXString&>())), "hashing does not throw");

  std::unordered_map<KXString, int> counts;
  for (const char* word : {"x", "y", "x", "", "x"}) ++counts[KXString(word)];
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[KXString(separate + 1)], 1);
  EXPECT_EQ(counts[KXString("x")], 3);
  EXPECT_EQ(counts.count(KXString::OwnString(nullptr)), 1u) << "no buffer: the empty key";
}

// ---- One notion of text -----------------------------------------------------------

// The model: a string's text is its buffer read as a C string (up to the
// first NUL); two strings are == when their texts and lengths are equal.
std::string TextOf(const KXString& s) {
  return s.Access() != nullptr ? std::string(s.Access()) : std::string();
}

int Sign(int order) { return (order > 0) - (order < 0); }

// Strings whose bytes after a NUL inside the length would tell them apart if
// a comparison read them, beside ordinary ones.
std::vector<KXString> TextCases() {
  using namespace std::string_view_literals;
  return {KXString(),          KXString::OwnString(nullptr), KXString("a"),          WithBytes("a\0"sv),
          WithBytes("a\0c"sv), WithBytes("a\0d"sv),          WithBytes("a\0\xff"sv), KXString("ab"),
          WithBytes("\0b"sv),  WithBytes("\0c"sv),           KXString("b"),          KXString("a\xe9")};
}

TEST(KXStringText, OrderingHashAndEveryComparisonAgreeWithEquality) {
  const std::vector<KXString> strings = TextCases();
  const std::hash<KXString> hash;
  for (const KXString& a : strings) {
    for (const KXString& b : strings) {
      SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(std::string(a.View())) << " vs "
                                        << ::testing::PrintToString(std::string(b.View())));
      const int byText = Sign(TextOf(a).compare(TextOf(b)));
      const int sign =
          byText != 0 ? byText : Sign(static_cast<int>(a.Length()) - static_cast<int>(b.Length()));
      EXPECT_EQ(a == b, sign == 0);
      EXPECT_EQ(a != b, sign != 0);
      ExpectOrder(a, b, sign);
      if (a == b) {
        EXPECT_EQ(hash(a), hash(b));
      }

      // Text on the other side: only the string's text counts, not its length.
      const std::string text = TextOf(b);
      EXPECT_EQ(a == text.c_str(), byText == 0);
      EXPECT_EQ(text.c_str() != a, byText != 0);
      ExpectOrder(a, text.c_str(), byText);
      ExpectOrder(text.c_str(), a, -byText);
      // A view is read whole, a NUL in it included.
      const int byView = Sign(TextOf(a).compare(b.View()));
      EXPECT_EQ(a == b.View(), byView == 0);
      EXPECT_EQ(b.View() != a, byView != 0);
      EXPECT_EQ(a == std::string(b.View()), byView == 0);
      ExpectOrder(a, b.View(), byView);
      ExpectOrder(std::string(b.View()), a, -byView);
    }
  }
  // A string whose length holds a NUL is not its own View().
  const KXString nulInside = WithBytes(std::string_view("a\0c", 3));
  EXPECT_NE(nulInside, nulInside.View());
  EXPECT_EQ(nulInside, "a");
  EXPECT_EQ(nulInside.View().size(), 3u);
}

TEST(KXStringText, StandardContainersKeyByTheText) {
  const std::vector<KXString> strings = TextCases();
  std::set<KXString> ordered(strings.begin(), strings.end());
  std::unordered_set<KXString> hashed(strings.begin(), strings.end());
  // Classes of ==: "", "", "a", "a\0", three of "a\0?" (length 3), "ab", two
  // of "\0?" (text "", length 2), "b", "a\xe9".
  EXPECT_EQ(ordered.size(), 8u);
  EXPECT_EQ(hashed.size(), 8u);
  for (const KXString& s : strings) {
    SCOPED_TRACE(::testing::PrintToString(std::string(s.View())));
    ASSERT_EQ(ordered.count(s), 1u);
    EXPECT_TRUE(*ordered.find(s) == s);
    ASSERT_EQ(hashed.count(s), 1u);
    EXPECT_TRUE(*hashed.find(s) == s);
  }
  // Strings that differ only past a NUL inside their length are one key.
  using namespace std::string_view_literals;
  EXPECT_EQ(hashed.count(WithBytes("a\0z"sv)), 1u);
  EXPECT_EQ(ordered.count(WithBytes("a\0z"sv)), 1u);
  EXPECT_EQ(hashed.count(WithBytes("a\0zz"sv)), 0u) << "a length no key has";
}

// ---- Comparisons as a C++20 compiler rewrites them ------------------------------------

#if defined(__cpp_lib_three_way_comparison)
// Every pairing picks the string's own <=>, not the pointers' (which would
// give std::strong_ordering), with no ambiguity among the rewrites.
template <class A, class B>
using ThreeWay = decltype(std::declval<A>() <=> std::declval<B>());
static_assert(std::is_same_v<ThreeWay<const KXString&, const KXString&>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<KXString&, KXString&>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<const KXString&, const char (&)[2]>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<const char (&)[2], const KXString&>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<const KXString&, const char*>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<const char*, const KXString&>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<const KXString&, std::nullptr_t>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<const KXString&, std::string_view>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<std::string_view, const KXString&>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<const KXString&, const std::string&>, std::weak_ordering>);
static_assert(std::is_same_v<ThreeWay<const std::string&, const KXString&>, std::weak_ordering>);
static_assert(std::three_way_comparable<KXString, std::weak_ordering>);
static_assert(std::totally_ordered<KXString>);

// A class that leaves its comparisons to the language.
struct Person {
  KXString name;
  int age;
  auto operator<=>(const Person&) const = default;
  bool operator==(const Person&) const = default;
};
static_assert(
    std::is_same_v<decltype(std::declval<Person>() <=> std::declval<Person>()), std::weak_ordering>);

TEST(KXStringThreeWay, DefaultedComparisonsOfAClassOrderByText) {
  // Built so that the allocation order differs from the text order.
  std::vector<Person> people;
  for (const char* name : {"mallory", "bob", "zed", "alice", "carol"}) people.push_back({KXString(name), 30});
  const std::set<Person> ordered(people.begin(), people.end());
  std::string names;
  for (const Person& p : ordered) names += std::string(p.name.View()) + " ";
  EXPECT_EQ(names, "alice bob carol mallory zed ");

  // b's buffer is allocated first, so an address order would likely differ.
  const KXString b("b"), a("a");
  EXPECT_TRUE((a <=> b) < 0) << "text order, not address order";
  EXPECT_TRUE((Person{KXString("x"), 1} <=> Person{KXString("x"), 2}) < 0);
  EXPECT_TRUE((Person{KXString("x"), 1} == Person{KXString("x"), 1})) << "separate buffers, one text";
  EXPECT_TRUE((Person{KXString("x"), 1} != Person{KXString("y"), 1}));
  EXPECT_TRUE(std::is_eq(KXString() <=> KXString::OwnString(nullptr)));
  EXPECT_TRUE(std::is_lt(KXString() <=> "a"));
  EXPECT_TRUE(std::is_gt("b" <=> a));
  EXPECT_TRUE(std::is_eq(KXString() <=> nullptr)) << "null text orders as empty";
}
#endif

// ---- Views, std::string and streams -------------------------------------------------

template <class A, class B, class = void>
struct CanCompare : std::false_type {};
template <class A, class B>
struct CanCompare<A, B,
                  std::void_t<decltype(std::declval<A>() == std::declval<B>()),
                              decltype(std::declval<A>() < std::declval<B>())>> : std::true_type {};

// Each pair compiles and picks one operator: no ambiguity between the
// `const char*` and the view overloads.
static_assert(CanCompare<const KXString&, const char (&)[2]>::value, "s == \"x\"");
static_assert(CanCompare<const char (&)[2], const KXString&>::value, "\"x\" == s");
static_assert(CanCompare<const KXString&, std::nullptr_t>::value, "s == nullptr");
static_assert(CanCompare<const KXString&, const std::string&>::value, "s == str");
static_assert(CanCompare<const std::string&, const KXString&>::value, "str == s");
static_assert(CanCompare<const KXString&, std::string_view>::value, "s == view");
static_assert(CanCompare<std::string_view, const KXString&>::value, "view == s");
static_assert(CanCompare<const KXString&, const KXString&>::value, "s == t");
// A view or a std::string becomes a string only when asked for.
static_assert(std::is_constructible<KXString, std::string_view>::value, "KXString(view)");
static_assert(std::is_constructible<KXString, const std::string&>::value, "KXString(str)");
static_assert(!std::is_convertible<std::string_view, KXString>::value, "explicit from a view");
static_assert(!std::is_convertible<const std::string&, KXString>::value, "explicit from a std::string");
static_assert(std::is_convertible<const char*, KXString>::value, "text still converts");
static_assert(!std::is_convertible<const KXString&, std::string>::value, "std::string x = s stays refused");

TEST(KXStringView, ConstructionReadsUpToTheSizeOrTheFirstNul) {
  const char raw[3] = {'x', 'y', 'z'};  // no terminator: reading raw[3] would be caught by ASan
  const std::string withNul("ab\0cd", 5);
  struct Case {
    const char* name;
    std::string_view view;
    const char* text;
    unsigned int capacity;
  };
  const Case cases[] = {
      {"whole view", std::string_view("abc"), "abc", 4},
      {"unterminated", std::string_view(raw, 3), "xyz", 4},
      {"prefix", std::string_view(raw, 2), "xy", 3},
      {"up to the NUL, room for all", withNul, "ab", 6},
      {"default view", std::string_view(), "", 1},
      {"empty view at the end of an array", std::string_view(raw + 3, 0), "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KXString s(c.view);
    EXPECT_STREQ(s.Access(), c.text);
    EXPECT_EQ(s.Length(), std::strlen(c.text));
    EXPECT_EQ(StringProbe::Capacity(s), c.capacity);
  }
  const std::string str("from a std::string");
  EXPECT_STREQ(KXString(str).Access(), "from a std::string");
}

TEST(KXStringView, ViewTooLongForA32BitStringIsRefusedBeforeItIsRead) {
  if (sizeof(std::size_t) <= 4) GTEST_SKIP() << "no view of 2^32 - 1 characters on this platform";
  // Only the size is looked at; the characters behind `raw` are never read.
  const char raw[1] = {'x'};
  const std::size_t tooLong = static_cast<std::size_t>(0xFFFFFFFFu);
  EXPECT_THROW(KXString(std::string_view(raw, tooLong)), std::bad_array_new_length);
  EXPECT_THROW(KXString(std::string_view(raw, tooLong + 7)), std::bad_array_new_length);
}

TEST(KXStringView, ViewGivesTheTextAndAStdStringWithoutThrowing) {
  const KXString s("abc");
  EXPECT_EQ(s.View(), "abc");
  EXPECT_EQ(s.View().data(), s.Access()) << "the buffer itself, no copy";
  EXPECT_EQ(s.View().size(), 3u);
  EXPECT_EQ(KXString(100u).View().size(), 0u);

  // A string without buffer: std::string(s) would throw on its null
  // conversion; the view is empty.
  const KXString none = KXString::OwnString(nullptr);
  EXPECT_TRUE(none.View().empty());
  const std::string copy(none.View());
  EXPECT_EQ(copy, "");
  const std::string text(s.View());
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(s == text);
  EXPECT_TRUE(text == s);
  EXPECT_TRUE(none == std::string());
  EXPECT_TRUE(KXString(text) == s);
}

TEST(KXStringStream, WritesTheTextAndNeverSetsBadbit) {
  std::ostringstream out;
  out << KXString("ab") << '|' << KXString::OwnString(nullptr) << '|' << KXString() << "|end";
  EXPECT_TRUE(out.good());
  EXPECT_EQ(out.str(), "ab|||end");

  std::ostringstream padded;
  padded << std::setw(5) << KXString("ab") << std::left << std::setw(3) << KXString::OwnString(nullptr)
         << '.';
  EXPECT_EQ(padded.str(), "   ab   .") << "width and fill apply as for std::string";

  // Only the text is written, not what the pointer conversion would print.
  std::ostringstream chained;
  chained << KXString("x") << KXString("y") << 1;
  EXPECT_EQ(chained.str(), "xy1");

  // All Length() characters, as View() gives them.
  std::ostringstream nulInside;
  nulInside << WithBytes(std::string_view("a\0c", 3)) << '|';
  EXPECT_EQ(nulInside.str(), std::string("a\0c|", 4));
}

// ---- The standard containers' names, and swap -------------------------------------

// size(), empty(), data() and begin()/end() give the Length() characters of
// the buffer, as View() does, a NUL written inside the length included.
TEST(KXStringContainer, NamesGiveTheBufferAndItsLength) {
  struct Case {
    const char* name;
    KXString s;
    std::string_view text;
  };
  const Case cases[] = {
      {"text", KXString("abc"), "abc"},
      {"empty", KXString(), ""},
      {"room beyond the text", KXString("ab", 10), "ab"},
      {"NUL inside the length", WithBytes(std::string_view("a\0c", 3)), std::string_view("a\0c", 3)},
      {"no buffer", KXString::OwnString(nullptr), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.s.size(), c.s.Length());
    EXPECT_EQ(c.s.empty(), c.s.Length() == 0);
    EXPECT_EQ(c.s.data(), c.s.Access());
    EXPECT_EQ(c.s.begin(), c.s.Access());
    EXPECT_EQ(c.s.end() - c.s.begin(), static_cast<std::ptrdiff_t>(c.text.size()));
    EXPECT_EQ(std::string(c.s.begin(), c.s.end()), c.text);
    EXPECT_EQ(std::size(c.s), c.text.size());
  }
}

// The transparent hash and equality answer as std::hash and == do, for each
// kind of text; a null C string hashes as the empty text and equals nothing.
TEST(KXStringHash, TransparentHashAndEqualityAgreeWithTheOperators) {
  const Tevrin33::KXStringHash hash;
  const Tevrin33::KXStringEqual equal;
  const KXString ab("ab");
  const KXString empty;
  const std::string text = "ab";
  const char* const null = nullptr;
  EXPECT_EQ(hash(ab), std::hash<KXString>()(ab));
  EXPECT_EQ(hash(ab), hash(std::string_view("ab")));
  EXPECT_EQ(hash(ab), hash("ab"));
  EXPECT_EQ(hash(ab), hash(text));
  EXPECT_EQ(hash(null), hash(empty));
  EXPECT_EQ(hash(WithBytes(std::string_view("ab\0c", 4))), hash(ab))
      << "the text up to the NUL, as == reads it";

  EXPECT_TRUE(equal(ab, KXString("ab")) && equal(ab, "ab") && equal("ab", ab) && equal(ab, text) &&
              equal(std::string_view("ab"), ab));
  EXPECT_FALSE(equal(ab, "abc") || equal(ab, std::string_view("ab\0", 3)) || equal(ab, empty));
  EXPECT_FALSE(equal(empty, null) || equal(null, empty)) << "null text equals no string";
  EXPECT_TRUE(equal(empty, ""));
}

TEST(KXStringContainer, SwapExchangesRepresentationsWithoutACountStep) {
  KXString a("first");
  KXString b("second");
  const KXString alsoA(a);
  const char* const aText = a.Access();
  const char* const bText = b.Access();
  swap(a, b);
  EXPECT_EQ(a.Access(), bText);
  EXPECT_EQ(b.Access(), aText);
  EXPECT_EQ(StringProbe::RefCount(b), 2u) << "shared with alsoA, as a was";
  EXPECT_EQ(StringProbe::RefCount(a), 1u);
  std::swap(a, b);
  EXPECT_EQ(a.Access(), aText);
  a.swap(a);
  EXPECT_EQ(a.Access(), aText);
  EXPECT_EQ(StringProbe::RefCount(a), 2u);
}

}  // namespace
