// SPDX-License-Identifier: MIT
// tevrin/strings.h - the reference-counted string and the string sequence.
/// \file
/// Tevrin33::KXString, Tevrin33::KXStringSequence, and the free operators
/// and std::hash that fit strings to the language and the standard library.
///
/// KXString is a NUL-terminated 8-bit string with value semantics: copies
/// share one counted representation and text is copied only when a shared
/// string is appended to (copy-on-write). KXStringSequence is an ordered list
/// of such strings that holds references, never copies.
///
/// Strings order and hash by their text, so that they key standard maps;
/// they compare with std::string_view and std::string on either side, give
/// their characters as a view (View()), write to streams, and a sequence
/// walks with range-for. Every comparison and the hash read a string's text
/// as == does, up to its terminator. The free operators live in Tevrin33,
/// where argument-dependent lookup finds them from any namespace. A number
/// never reaches the `const char*` conversion: `s + 1` and `s - t` do not
/// compile, nor do the other silent traps (a character taken for the
/// room-for-n count, a string tested for truth, `<<=` of a floating-point or
/// wider-than-32-bit value); results that must not be dropped are
/// [[nodiscard]]. Compiled as C++20, a string is a contiguous range of its
/// characters, comparable with C strings, views and std::string in the
/// sense of the standard's concepts, a sequence a random-access range, and
/// KXStringHash with KXStringEqual give heterogeneous lookup.
///
/// Null text is accepted wherever text is expected and stands for the empty
/// string. The classes throw nothing of their own; when the global allocator
/// throws, its exception reaches the caller and each operation below says what
/// state it leaves. Reference counts are not atomic: a string, its copies and
/// the sequences holding it belong to one thread at a time.
#ifndef TEVRIN_STRINGS_H
#define TEVRIN_STRINGS_H

#if defined(__cpp_impl_three_way_comparison)
#include <compare>  // std::weak_ordering, for <=> where the language has it
#endif
#if defined(__has_include)
#if __has_include(<version>)
#include <version>  // __cpp_lib_concepts: the comparison concepts' common references
#endif
#endif
#if defined(__cpp_lib_concepts)
#include <string>  // std::string, named by those common references
#endif
#include <cstddef>      // std::nullptr_t, std::size_t
#include <iosfwd>       // std::basic_ostream, for writing a string to a stream
#include <iterator>     // the sequence iterator's tags
#include <new>          // std::bad_array_new_length
#include <string_view>  // View(), construction from and comparison with views, std::hash
#include <type_traits>  // indexing by any integer type, the refused operands

#include "tevrin/arrays.h"
#include "tevrin/base.h"

/// The string classes (every other class of the library is at global scope).
namespace Tevrin33 {

class KXStringSequence;

/// \cond INTERNAL
namespace Detail {
// A C string as a view; null is empty text.
inline std::string_view TextView(const char* text) noexcept {
  return text != nullptr ? std::string_view(text) : std::string_view();
}
// The room for a view's characters as a 32-bit count; a view whose text and
// terminator would not fit in 2^32 bytes is refused as KXString refuses such
// a capacity.
inline unsigned int ViewRoom(std::size_t size) {
  if (size >= 0xFFFFFFFFu) throw std::bad_array_new_length();
  return static_cast<unsigned int>(size);
}
// Numbers that would otherwise reach the buffer pointer or pass for a
// character: every arithmetic type but `char` (bool, the other character
// types and the floating-point types included) and every enumeration (an
// unscoped one converts to its number).
template <class T>
using IfNumber = typename std::enable_if<
    (std::is_arithmetic<T>::value || std::is_enum<T>::value) && !std::is_same<T, char>::value, int>::type;
// Types that hold a character, never a count or a number: char and the wide
// character types.
template <class T>
constexpr bool kIsCharacter = std::is_same<T, char>::value || std::is_same<T, wchar_t>::value ||
#if defined(__cpp_char8_t)
                              std::is_same<T, char8_t>::value ||
#endif
                              std::is_same<T, char16_t>::value || std::is_same<T, char32_t>::value;
// The types that would otherwise pass for the room-for-n count: the
// character types, signed and unsigned char, and bool.
template <class T>
using IfCharacter =
    typename std::enable_if<kIsCharacter<T> || std::is_same<T, signed char>::value ||
                                std::is_same<T, unsigned char>::value || std::is_same<T, bool>::value,
                            int>::type;
// The operands of <<= that stand for a character or a truth value, whose
// digits no one means to append ("97" for 'a').
template <class T>
using IfCharacterDigits = typename std::enable_if<kIsCharacter<T> || std::is_same<T, bool>::value, int>::type;
// Operands of <<= that its 32-bit value would take wrongly: floating-point
// values (cut to an integer) and integers wider than it (cut to 32 bits).
template <class T>
using IfFloating = typename std::enable_if<std::is_floating_point<T>::value, int>::type;
template <class T>
using IfWideInteger =
    typename std::enable_if<std::is_integral<T>::value && (sizeof(T) > sizeof(TevrinULong)), int>::type;
}  // namespace Detail
/// \endcond

/// A character string whose copies share one heap representation.
///
/// Ownership: the string holds exactly one reference to its representation
/// (`mObject`) and gives it back when destroyed or assigned over. Every string,
/// the default one included, owns a representation with a buffer, except one
/// made by OwnString(nullptr), which has none (it reads as empty text).
///
/// Sizes: lengths and capacities are 32-bit. A capacity or an append whose
/// size (text plus terminator) would reach 2^32 bytes throws
/// std::bad_array_new_length before anything changes.
class TEVRIN_EXPORT KXString {
 public:
  /// The shared representation: the text, its room and its holders.
  ///
  /// Invariants: mLength < mCapacity and mBuffer[mLength] is NUL whenever
  /// mBuffer is non-null. A representation is allocated with `new`, starts with
  /// one reference, and destroys itself when DecRef drops the last one.
  class TEVRIN_EXPORT KXStringObject {
   public:
    char* mBuffer;           ///< text + NUL, from new[]; owned; null only for null text
    unsigned int mCapacity;  ///< bytes in mBuffer, terminator included
    unsigned int mLength;    ///< characters before the terminator
    unsigned int mRefCount;  ///< holders sharing this representation

    /// Empty text with room for `n` characters (a buffer of n + 1 bytes).
    /// Throws std::bad_array_new_length when n + 1 does not fit in 32 bits.
    explicit KXStringObject(unsigned int n);
    /// Text of `text`, capacity its length + 1. With `adopt` the buffer is
    /// `text` itself, which must come from new[] and is released with
    /// delete[]; otherwise the text is copied. Null `text` gives no buffer.
    KXStringObject(char* text, bool adopt);
    /// Releases the buffer whatever the count. Not virtual.
    ~KXStringObject();

    KXStringObject(const KXStringObject&) = delete;
    KXStringObject& operator=(const KXStringObject&) = delete;

    /// Appends at most `n` characters of `text` (stopping at its NUL) in place,
    /// whatever the count: every holder sees the change. Null or empty text, or
    /// `n` 0, does nothing. When the text does not fit the buffer grows to
    /// exactly length + n + 1 bytes; `text` may point into the old buffer.
    /// Strong guarantee: throws std::bad_alloc (or std::bad_array_new_length
    /// when length + n + 1 reaches 2^32) with nothing changed.
    void Append(const char* text, unsigned int n);

    /// Adds a reference; returns this representation.
    KXStringObject* IncRef() noexcept {
      ++mRefCount;
      return this;
    }
    /// Drops a reference. The last one destroys the representation and returns
    /// null; otherwise returns this representation.
    KXStringObject* DecRef() noexcept { return --mRefCount != 0 ? this : Destroy(); }

   private:
    /// Deletes this representation once its last reference is gone; returns
    /// null. Out of line, so that the library that allocated the
    /// representation is the one that releases it.
    KXStringObject* Destroy() noexcept;
  };

  /// Empty string with a 1-byte buffer.
  KXString() : KXString(0u) {}
  /// Empty string with room for `n` characters.
  explicit KXString(unsigned int n);
  /// Refused at compile time, in every form of initialisation: a character
  /// (or a bool) would otherwise become the room-for-n count and give an
  /// empty string. signed and unsigned char are refused too: `KXString(c)`
  /// with either reads as text. Cast a count held in one to unsigned int.
  template <class Character, Detail::IfCharacter<Character> = 0>
  KXString(Character ch) = TEVRIN_DELETED("a character is no room size: write KXString(\"x\") for text");
  /// Copy of `text`; null or empty text gives the empty string. Capacity is
  /// exactly the length + 1. Implicit, so that literals pass as labels.
  KXString(const char* text);  // NOLINT(google-explicit-constructor)
  /// The empty string: null stands for empty text, implicitly as above.
  KXString(std::nullptr_t) : KXString(0u) {}  // NOLINT(google-explicit-constructor)
  /// The first `n` characters of `text` (fewer if it ends sooner), with room
  /// for `n` whatever was copied.
  KXString(const char* text, unsigned int n);
  /// The characters of `text` up to its size or its first NUL, whichever
  /// comes first, with room for its size; never reads past its size. Explicit,
  /// as std::string's own constructor from a view is: `KXString k(str)` takes
  /// a std::string. Throws std::bad_array_new_length, before reading any of
  /// it, for a view of 2^32 - 1 characters or more.
  explicit KXString(std::string_view text)
      : KXString(text.empty() ? nullptr : text.data(), Detail::ViewRoom(text.size())) {}
  /// Shares `other`'s representation: one count increment, no text copied.
  KXString(const KXString& other) noexcept : mObject(other.mObject->IncRef()) {}

  /// A string whose representation adopts `text` (made with new[]) without a
  /// copy; the last holder releases it with delete[]. Null gives a
  /// representation without buffer, which reads as empty text. When the
  /// representation cannot be allocated the exception reaches the caller and
  /// `text` is still the caller's to release.
  TEVRIN_NODISCARD("the string owns the array: dropping it releases the array at once")
  static KXString OwnString(char* text);

  /// Gives up the string's reference; the last one releases the text.
  virtual ~KXString() { mObject->DecRef(); }

  /// Shares `other`'s representation, giving up the own one first.
  /// Self-assignment does nothing.
  KXString& operator=(const KXString& other) noexcept {
    if (&other != this) {
      mObject->DecRef();
      mObject = other.mObject->IncRef();
    }
    return *this;
  }

  /// Characters before the terminator.
  [[nodiscard]] unsigned int Length() const noexcept { return mObject->mLength; }
  /// The shared buffer itself (null only for OwnString(nullptr)). Valid until
  /// this string is changed or destroyed.
  [[nodiscard]] const char* Access() const noexcept { return mObject->mBuffer; }
  /// The same as Access(), so that a string passes where text is expected.
  operator const char*() const noexcept { return mObject->mBuffer; }
  /// Refused at compile time: a string tested for truth (`if (s)`, `!s`,
  /// `s && t`, `s ? a : b`) would test its buffer pointer, true even for the
  /// empty string. Test `Length()`, or compare with `""`.
  explicit operator bool() const = TEVRIN_DELETED("no truth value: test Length() or compare with \"\"");
  /// The text as a view of its Length() characters, valid as long as Access()
  /// is; empty for a representation without buffer. The way to a std::string:
  /// `std::string copy(s.View())` (constructing one from the `const char*`
  /// conversion would throw for a string without buffer).
  ///
  /// A NUL written inside the length through Access(false) stays in the view
  /// with the characters after it: the view is the Length() bytes of the
  /// buffer, as Access(true) copies them. The comparisons and the hash read
  /// the text only up to that NUL, as == does, so such a string is then not
  /// equal to its own View().
  [[nodiscard]] std::string_view View() const noexcept {
    return mObject->mBuffer != nullptr ? std::string_view(mObject->mBuffer, mObject->mLength)
                                       : std::string_view();
  }
  /// `copy` false: the shared buffer, writable; writes show in every holder and
  /// do not change the length. `copy` true: a new[] array of Length() + 1
  /// bytes, the Length() bytes of the buffer (a NUL written among them
  /// included) and a NUL, owned by the caller (delete[]); a string without
  /// buffer gives a 1-byte array holding NUL. Throws std::bad_alloc on failure.
  /// One function for both forms, so dropping the result warns for both: the
  /// owned copy would leak, and the shared buffer dropped is a call that does
  /// nothing.
  TEVRIN_NODISCARD("Access(true) gives an array that the caller releases with delete[]")
  char* Access(bool copy) const;

  /// The character at `index`, or NUL at and past the length.
  [[nodiscard]] char operator[](unsigned int index) const noexcept {
    return index < mObject->mLength ? mObject->mBuffer[index] : '\0';
  }
  /// As above for every other integer type, so that `s[0]`, `s[i]` with a
  /// `std::size_t` or a `long` pick this class's indexing rather than the
  /// pointer conversion's. A negative index gives NUL.
  template <class Index,
            typename std::enable_if<std::is_integral<Index>::value && !std::is_same<Index, bool>::value,
                                    int>::type = 0>
  [[nodiscard]] char operator[](Index index) const noexcept {
    if constexpr (std::is_signed<Index>::value) {
      if (index < 0) return '\0';
    }
    using Wide = typename std::make_unsigned<Index>::type;
    return static_cast<Wide>(index) < mObject->mLength ? mObject->mBuffer[static_cast<Wide>(index)] : '\0';
  }

  /// Byte-for-byte equality of the texts up to their terminators, as strcmp
  /// compares them. Shared representations are equal at once and different
  /// lengths unequal at once (so a NUL written inside the length makes a
  /// string equal only to strings of its own length). A representation
  /// without buffer is empty text.
  [[nodiscard]] bool operator==(const KXString& other) const noexcept {
    if (mObject == other.mObject) return true;
    if (mObject->mLength != other.mObject->mLength) return false;
    return SameText(other);
  }
  /// Equality of the text with `text` up to the terminators, whatever the
  /// length; a null `text` is never equal.
  [[nodiscard]] bool operator==(const char* text) const noexcept;
  /// The negations of the two above: a null `text` gives true.
  ///@{
  [[nodiscard]] bool operator!=(const KXString& other) const noexcept { return !(*this == other); }
  [[nodiscard]] bool operator!=(const char* text) const noexcept { return !(*this == text); }
  ///@}

  /// 1 when `needle` occurs in the text, else 0. A null or empty needle gives 1.
  [[nodiscard]] int Contains(const char* needle) const noexcept;
  /// Occurrences of `needle`, resuming `len` characters after each hit's first
  /// character (0 means the needle's length, giving non-overlapping hits from
  /// the left), or at the terminator where that is nearer. A null or empty
  /// needle gives 0.
  [[nodiscard]] unsigned int count(const char* needle, unsigned int len);

  /// Appends at most `n` characters of `text`, copy-on-write: when the
  /// representation is shared the string first takes a private copy (also when
  /// `n` is 0), so other holders keep their text. Null or empty text does
  /// nothing. `text` may point into this string. Strong guarantee on failure.
  void Append(const char* text, unsigned int n);
  /// Appends all of `text`; null or empty does nothing.
  void Append(const char* text);
  /// Appends one character; NUL does nothing.
  void Append(char ch);
  /// Appends `other`'s text; `other` may be this string.
  void Append(const KXString& other);
  /// The matching Append; return this string. `s += 'x'` appends one
  /// character (NUL appends nothing); any other number, floating-point ones
  /// included, is refused at compile time (see the free operators below).
  ///@{
  KXString& operator+=(const KXString& other);
  KXString& operator+=(const char* text);
  KXString& operator+=(char ch) {
    Append(ch);
    return *this;
  }
  ///@}
  /// Appends the decimal digits of `value` (no sign, no padding). Does not
  /// chain. Strong guarantee on failure.
  void operator<<=(TevrinULong value);
  /// Refused at compile time: a floating-point value would be cut to an
  /// integer, and an integer wider than 32 bits (`long long`, a 64-bit
  /// `long`, `std::size_t`, and so a decimal literal above 2147483647 without
  /// a `u`) cut to its low 32 bits. Cast a wide value to TevrinULong where
  /// that is meant. A negative `int` still converts, as C++ converts it.
  ///@{
  template <class Number, Detail::IfFloating<Number> = 0>
  void operator<<=(Number value) = TEVRIN_DELETED("<<= appends an integer's digits: round the value first");
  template <class Number, Detail::IfWideInteger<Number> = 0>
  void operator<<=(Number value) = TEVRIN_DELETED("<<= takes 32 bits: cast a wider value to TevrinULong");
  /// A character or a bool would append its code's digits ("97" for 'a').
  /// signed and unsigned char stay numbers (std::int8_t, std::uint8_t).
  template <class Number, Detail::IfCharacterDigits<Number> = 0>
  void operator<<=(Number value) = TEVRIN_DELETED("<<= appends digits: append a character with +=");
  ///@}
  /// Empties the string. An empty string keeps its representation and room;
  /// otherwise the string takes a new 1-byte representation and other holders
  /// keep the old text. The new representation is made first, so a failed
  /// allocation leaves the string exactly as it was.
  void Clear();
  /// Decimal digits of `value`: 1 for 0..9, up to 10 for 4294967295.
  [[nodiscard]] unsigned int computeDigits(TevrinULong value) noexcept;

  /// A new representation of exactly the combined length holding this text
  /// followed by `other`'s.
  [[nodiscard]] KXString operator+(const KXString& other) const;
  /// This text followed by `text`; null or empty `text` gives a copy that
  /// shares this string's representation.
  [[nodiscard]] KXString operator+(const char* text) const;

  /// The standard containers' names for the text: size() is Length(),
  /// empty() whether it is 0, data() is Access() (null only for a string
  /// without buffer), and begin()/end() the Length() characters as
  /// `const char*`, so that std::size, std::empty, std::data, the range
  /// algorithms and `std::span<const char>` take a string. The characters are
  /// read, never written, through these.
  ///@{
  [[nodiscard]] std::size_t size() const noexcept { return mObject->mLength; }
  [[nodiscard]] bool empty() const noexcept { return mObject->mLength == 0; }
  [[nodiscard]] const char* data() const noexcept { return mObject->mBuffer; }
  [[nodiscard]] const char* begin() const noexcept { return mObject->mBuffer; }
  [[nodiscard]] const char* end() const noexcept {
    return mObject->mBuffer + mObject->mLength;  // null + 0 for a string without buffer
  }
  ///@}

  /// Exchanges the two strings' representations: no count changes, no
  /// allocation. Only the KXString parts of derived classes are exchanged.
  void swap(KXString& other) noexcept {
    KXStringObject* mine = mObject;
    mObject = other.mObject;
    other.mObject = mine;
  }

 protected:
  /// Takes over a reference that the caller already holds; adds none.
  explicit KXString(KXStringObject* object) : mObject(object) {}

  KXStringObject* mObject;  ///< the representation; one of its references is ours

  friend class KXStringSequence;

 private:
  /// Byte-for-byte comparison with a string of the same length, the slow half
  /// of operator== (kept out of line).
  bool SameText(const KXString& other) const noexcept;
};

/// An ordered list of strings addressed by index from 0. Entries share the
/// representation of the string appended (one reference each); no text is
/// copied by appending, reading back or copying the sequence.
class TEVRIN_EXPORT KXStringSequence {
 public:
  KXStringSequence();
  /// Shares every entry of `other`, in order.
  KXStringSequence(const KXStringSequence& other);
  /// Gives back every entry's reference. Not virtual.
  ~KXStringSequence();
  /// Clears, then shares every entry of `other`. Self-assignment does nothing.
  /// On an allocation failure the exception reaches the caller and the
  /// sequence holds the entries appended so far.
  KXStringSequence& operator=(const KXStringSequence& other);

  /// Adds a reference to `s`'s representation at the end. When the entry
  /// cannot be stored the reference is given back and the exception (if any)
  /// reaches the caller with the sequence unchanged.
  void Append(const KXString& s);
  /// Number of entries.
  [[nodiscard]] unsigned int Count() const noexcept;
  /// The entry at `index`, sharing its representation; past the end, a new
  /// empty string of its own, with room for no character (a 1-byte buffer).
  [[nodiscard]] KXString Get(unsigned int index) const;
  /// Removes the entry at `index`, closing the gap; past the end, nothing.
  void Remove(unsigned int index);
  /// Removes every entry and releases the slot storage.
  void Clear();

  /// The standard containers' names: size() is Count(), empty() whether it
  /// is 0. (No data(): the entries are representations, not KXString objects.)
  ///@{
  [[nodiscard]] std::size_t size() const noexcept { return mStrings.Count(); }
  [[nodiscard]] bool empty() const noexcept { return mStrings.Count() == 0; }
  ///@}
  /// Exchanges the two sequences' entries: no count changes, no allocation.
  void swap(KXStringSequence& other) noexcept { mStrings.swap(other.mStrings); }

  /// A walk over the entries in order, each read with Get.
  /// `for (KXString s : sequence)` gives strings that share the entries'
  /// representations. It moves as an index does (`it + n`, `it[n]`,
  /// `b - a`, `<`), but reads by value, since the sequence holds
  /// representations and no KXString object stands in it to refer to: to
  /// C++17 algorithms it is an input iterator (a forward iterator's
  /// `reference` must be a true reference), to C++20 ones a random-access
  /// iterator (`iterator_concept`), which a prvalue reference may be.
  ///
  /// The iterator is an index: entries appended, removed or cleared during the
  /// walk shift what it reads, never make it unsafe. end() keeps the count at
  /// which it was taken, and reading at or past the current Count() gives an
  /// empty string, as Get does.
  class const_iterator {
   public:
    /// What `it->` reaches: the entry, held by the proxy for the expression.
    class ArrowProxy {
     public:
      /// The entry read by the iterator.
      const KXString* operator->() const noexcept { return &mEntry; }

     private:
      friend class const_iterator;
      explicit ArrowProxy(const KXString& entry) : mEntry(entry) {}
      KXString mEntry;  ///< shares the entry's representation
    };

    /// The standard iterator types: over KXString values, read by value.
    ///@{
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;  // read by C++20 on
    using value_type = KXString;
    using difference_type = std::ptrdiff_t;
    using pointer = ArrowProxy;
    using reference = KXString;
    ///@}

    /// An iterator over no sequence; only assignment and comparison apply.
    const_iterator() = default;
    /// The entry at the iterator's index (or `n` places on), sharing its
    /// representation; an empty string at or past the current Count().
    ///@{
    [[nodiscard]] KXString operator*() const { return mSequence->Get(mIndex); }
    [[nodiscard]] ArrowProxy operator->() const { return ArrowProxy(**this); }
    [[nodiscard]] KXString operator[](difference_type n) const { return *(*this + n); }
    ///@}
    /// Steps by one index, or by `n`.
    ///@{
    const_iterator& operator++() noexcept {
      ++mIndex;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++mIndex;
      return before;
    }
    const_iterator& operator--() noexcept {
      --mIndex;
      return *this;
    }
    const_iterator operator--(int) noexcept {
      const_iterator before = *this;
      --mIndex;
      return before;
    }
    const_iterator& operator+=(difference_type n) noexcept {
      mIndex = static_cast<unsigned int>(mIndex + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) noexcept {
      mIndex = static_cast<unsigned int>(mIndex - n);
      return *this;
    }
    [[nodiscard]] friend const_iterator operator+(const_iterator it, difference_type n) noexcept {
      return it += n;
    }
    [[nodiscard]] friend const_iterator operator+(difference_type n, const_iterator it) noexcept {
      return it += n;
    }
    [[nodiscard]] friend const_iterator operator-(const_iterator it, difference_type n) noexcept {
      return it -= n;
    }
    ///@}
    /// How many indexes `b` stands before `a`.
    [[nodiscard]] friend difference_type operator-(const const_iterator& a,
                                                   const const_iterator& b) noexcept {
      return static_cast<difference_type>(a.mIndex) - static_cast<difference_type>(b.mIndex);
    }
    /// Iterators over one sequence are equal when they stand at one index,
    /// and order as their indexes.
    ///@{
    [[nodiscard]] friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.mIndex == b.mIndex;
    }
    [[nodiscard]] friend bool operator!=(const const_iterator& a, const const_iterator& b) noexcept {
      return a.mIndex != b.mIndex;
    }
    [[nodiscard]] friend bool operator<(const const_iterator& a, const const_iterator& b) noexcept {
      return a.mIndex < b.mIndex;
    }
    [[nodiscard]] friend bool operator>(const const_iterator& a, const const_iterator& b) noexcept {
      return a.mIndex > b.mIndex;
    }
    [[nodiscard]] friend bool operator<=(const const_iterator& a, const const_iterator& b) noexcept {
      return a.mIndex <= b.mIndex;
    }
    [[nodiscard]] friend bool operator>=(const const_iterator& a, const const_iterator& b) noexcept {
      return a.mIndex >= b.mIndex;
    }
    ///@}

   private:
    friend class KXStringSequence;
    const_iterator(const KXStringSequence* sequence, unsigned int index) noexcept
        : mSequence(sequence), mIndex(index) {}

    const KXStringSequence* mSequence = nullptr;  ///< the sequence walked; borrowed
    unsigned int mIndex = 0;                      ///< the entry read next
  };
  /// Entries are read, never written, through an iterator.
  using iterator = const_iterator;

  /// The first entry, and the place past the last one.
  ///@{
  [[nodiscard]] const_iterator begin() const noexcept { return const_iterator(this, 0); }
  [[nodiscard]] const_iterator end() const noexcept { return const_iterator(this, mStrings.Count()); }
  ///@}

 private:
  CVArray mStrings;  ///< KXString::KXStringObject*, one reference each
};

}  // namespace Tevrin33

/// `text` followed by `other`'s text; null or empty `text` gives a copy that
/// shares `other`'s representation.
/// \relates Tevrin33::KXString
[[nodiscard]] TEVRIN_EXPORT Tevrin33::KXString operator+(const char* text, const Tevrin33::KXString& other);

namespace Tevrin33 {

// ---- Characters, and no arithmetic on the converted pointer ----------------
//
// A string converts to `const char*`, so without the operators below `s + 1`,
// `s + 'x'` and `s - t` would be pointer arithmetic on its buffer. These live
// in Tevrin33 so that argument-dependent lookup finds them from any namespace.

/// `s` followed by `ch`, in a new representation of exactly the combined
/// length, as `std::string` appends a character. NUL appends nothing: the
/// result then shares `s`'s representation.
/// \relates Tevrin33::KXString
[[nodiscard]] inline KXString operator+(const KXString& s, char ch) {
  const char text[2] = {ch, '\0'};
  return s + text;
}
/// `ch` followed by `s`'s text; NUL gives a copy that shares `s`'s
/// representation.
/// \relates Tevrin33::KXString
[[nodiscard]] inline KXString operator+(char ch, const KXString& s) {
  const char text[2] = {ch, '\0'};
  return ::operator+(text, s);
}

/// Refused at compile time: a number added to a string, on either side, is no
/// text. This covers the literal 0 too, which would otherwise pass as null
/// text (write `nullptr` for that), and floating-point values, which would
/// otherwise convert to a `char` (`s + 65.0` appending 'A').
///@{
/// \relates Tevrin33::KXString
template <class Number, Detail::IfNumber<Number> = 0>
KXString operator+(const KXString& s, Number n) = TEVRIN_DELETED("a number is not text; <<= appends digits");
/// \relates Tevrin33::KXString
template <class Number, Detail::IfNumber<Number> = 0>
KXString operator+(Number n, const KXString& s) = TEVRIN_DELETED("a number is not text; <<= appends digits");
/// \relates Tevrin33::KXString
template <class Number, Detail::IfNumber<Number> = 0>
KXString& operator+=(KXString& s, Number n) = TEVRIN_DELETED("a number is not text; <<= appends digits");
///@}

/// Refused at compile time: a string takes nothing away, and the difference of
/// two strings is no pointer difference.
///@{
/// \relates Tevrin33::KXString
template <class Other>
void operator-(const KXString& s, const Other& other) = TEVRIN_DELETED("strings do not subtract");
/// \relates Tevrin33::KXString
template <class Other>
void operator-(const Other& other, const KXString& s) = TEVRIN_DELETED("strings do not subtract");
/// \relates Tevrin33::KXString
void operator-(const KXString& s, const KXString& other) = TEVRIN_DELETED("strings do not subtract");
///@}

// ---- Comparison with the text on the left ------------------------------------

/// Equality and inequality with the text on the left, so that `"x" == s`
/// compares text rather than addresses; a null `text` is never equal.
///@{
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator==(const char* text, const KXString& s) noexcept { return s == text; }
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator!=(const char* text, const KXString& s) noexcept { return s != text; }
///@}

// ---- One notion of text ---------------------------------------------------------
//
// A string's text is what == compares: its characters up to the terminator.
// Nothing in this library puts a NUL inside the length, so that is normally
// all Length() characters; a NUL written there through Access(false) ends the
// text early, and the characters after it take no part in any comparison.
//
// Every comparison below reads the text so, and each agrees with the ==
// of the same operands:
// - two strings are == when their texts and their lengths are equal, so they
//   order by text and then, texts being equal, by length: exactly one of
//   a < b, a == b and a > b holds;
// - a string and a `const char*` or a view compare the string's text with the
//   other text as it stands (a view whole, NUL included), with no length;
// - std::hash reads the text, so strings that are == hash alike.

/// \cond INTERNAL
namespace Detail {
// The text of `s`: its characters before the first NUL within the length.
inline std::string_view Text(const KXString& s) noexcept {
  const std::string_view all = s.View();
  return all.substr(0, all.find('\0'));
}
// -1, 0 or 1 as `a` orders before, with or after `b`, bytes as unsigned values.
inline int Compare(std::string_view a, std::string_view b) noexcept {
  const int order = a.compare(b);
  return (order > 0) - (order < 0);
}
// As above for two strings: by text, then by length, which == also compares.
inline int Compare(const KXString& a, const KXString& b) noexcept {
  const int byText = Compare(Text(a), Text(b));
  return byText != 0 ? byText : (a.Length() > b.Length()) - (a.Length() < b.Length());
}
}  // namespace Detail
/// \endcond

// ---- Ordering ------------------------------------------------------------------

/// Ordering by text, so that strings sort and key a `std::map` by what they
/// say rather than by address: the bytes compare as unsigned values, and a
/// text comes before every longer text that it begins. Two strings whose texts
/// are equal order by length, so that they order as equal exactly when they
/// are ==. A representation without buffer and a null `text` order as empty
/// text (equality differs there: a null `text` is never equal, so for an
/// empty `s`, `s <= nullptr` holds while `s == nullptr` does not).
///@{
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<(const KXString& a, const KXString& b) noexcept {
  return Detail::Compare(a, b) < 0;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<=(const KXString& a, const KXString& b) noexcept {
  return Detail::Compare(a, b) <= 0;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>(const KXString& a, const KXString& b) noexcept {
  return Detail::Compare(a, b) > 0;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>=(const KXString& a, const KXString& b) noexcept {
  return Detail::Compare(a, b) >= 0;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<(const KXString& a, const char* b) noexcept {
  return Detail::Text(a) < Detail::TextView(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<=(const KXString& a, const char* b) noexcept {
  return Detail::Text(a) <= Detail::TextView(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>(const KXString& a, const char* b) noexcept {
  return Detail::Text(a) > Detail::TextView(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>=(const KXString& a, const char* b) noexcept {
  return Detail::Text(a) >= Detail::TextView(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<(const char* a, const KXString& b) noexcept {
  return Detail::TextView(a) < Detail::Text(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<=(const char* a, const KXString& b) noexcept {
  return Detail::TextView(a) <= Detail::Text(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>(const char* a, const KXString& b) noexcept {
  return Detail::TextView(a) > Detail::Text(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>=(const char* a, const KXString& b) noexcept {
  return Detail::TextView(a) >= Detail::Text(b);
}
///@}

// ---- Three-way comparison (C++20 on) -------------------------------------------

#if defined(__cpp_impl_three_way_comparison) && defined(__cpp_lib_three_way_comparison)
/// `<=>` with a string, a `const char*` or a view (a std::string included),
/// which the language also rewrites for the other operand on the left: the
/// order of `<` and its kin, equal exactly when `==` holds for the same
/// operands. Without these, `a <=> b` would compare the buffers' addresses
/// through the `const char*` conversion, and so would a defaulted `<=>` of a
/// class holding a string. Weak, not strong: two strings that are equal may
/// still differ in characters that a NUL written inside their length hides.
///@{
/// \relates Tevrin33::KXString
[[nodiscard]] inline std::weak_ordering operator<=>(const KXString& a, const KXString& b) noexcept {
  return Detail::Compare(a, b) <=> 0;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline std::weak_ordering operator<=>(const KXString& a, const char* b) noexcept {
  return Detail::Compare(Detail::Text(a), Detail::TextView(b)) <=> 0;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline std::weak_ordering operator<=>(const KXString& a, std::string_view b) noexcept {
  return Detail::Compare(Detail::Text(a), b) <=> 0;
}
///@}
#elif defined(__cpp_impl_three_way_comparison)
/// The language has `<=>` but the standard library lacks the comparison
/// categories it would answer with: refused, rather than left to compare the
/// buffers' addresses through the `const char*` conversion.
///@{
void operator<=>(const KXString& a, const KXString& b) = TEVRIN_DELETED("needs the library's <=> support");
void operator<=>(const KXString& a, const char* b) = TEVRIN_DELETED("needs the library's <=> support");
void operator<=>(const KXString& a, std::string_view b) = TEVRIN_DELETED("needs the library's <=> support");
///@}
#endif

// ---- Views, std::string and streams ----------------------------------------------

/// Comparison with a view on either side, so that `s == str` works for a
/// std::string `str` too: the string's text against the whole view, ordered
/// as above. A view holding a NUL therefore equals no string, as no string's
/// text holds one. A string without buffer is the empty text.
///@{
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator==(const KXString& a, std::string_view b) noexcept {
  return Detail::Text(a) == b;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator!=(const KXString& a, std::string_view b) noexcept {
  return Detail::Text(a) != b;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<(const KXString& a, std::string_view b) noexcept {
  return Detail::Text(a) < b;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<=(const KXString& a, std::string_view b) noexcept {
  return Detail::Text(a) <= b;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>(const KXString& a, std::string_view b) noexcept {
  return Detail::Text(a) > b;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>=(const KXString& a, std::string_view b) noexcept {
  return Detail::Text(a) >= b;
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator==(std::string_view a, const KXString& b) noexcept {
  return a == Detail::Text(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator!=(std::string_view a, const KXString& b) noexcept {
  return a != Detail::Text(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<(std::string_view a, const KXString& b) noexcept {
  return a < Detail::Text(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator<=(std::string_view a, const KXString& b) noexcept {
  return a <= Detail::Text(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>(std::string_view a, const KXString& b) noexcept {
  return a > Detail::Text(b);
}
/// \relates Tevrin33::KXString
[[nodiscard]] inline bool operator>=(std::string_view a, const KXString& b) noexcept {
  return a >= Detail::Text(b);
}
///@}

/// Writes View() as a std::string is written (the stream's width and fill
/// apply): all Length() characters, so a NUL written inside the length goes
/// out with what follows it. A string without buffer writes as empty text:
/// unlike its `const char*` conversion it never sets badbit. Needs only
/// `<iosfwd>` here; the caller's stream header supplies the rest.
/// \relates Tevrin33::KXString
template <class Traits>
std::basic_ostream<char, Traits>& operator<<(std::basic_ostream<char, Traits>& out, const KXString& s) {
  return out << s.View();
}

// ---- Swapping ---------------------------------------------------------------------

/// Exchanges two strings' representations without allocating, so that
/// `std::swap` and the algorithms that find `swap` by argument-dependent
/// lookup never copy.
/// \relates Tevrin33::KXString
inline void swap(KXString& a, KXString& b) noexcept { a.swap(b); }
/// Exchanges two sequences' entries without allocating, as above.
/// \relates Tevrin33::KXStringSequence
inline void swap(KXStringSequence& a, KXStringSequence& b) noexcept { a.swap(b); }

// ---- Lookup by text of any kind -------------------------------------------------------

/// The hash of std::hash<KXString> for strings, views (std::string
/// included) and C strings alike, and transparent: with KXStringEqual (or
/// `std::equal_to<>`) it lets `std::unordered_map<KXString, T, KXStringHash,
/// KXStringEqual>` and the matching set be looked up by a `std::string_view`
/// or a `const char*` without making a string (C++20 heterogeneous lookup).
/// A view hashes whole, a string its text up to the terminator and a null
/// `const char*` as empty text, so that operands that are == hash equally.
struct KXStringHash {
  using is_transparent = void;  ///< lookup takes any of the operand types
  /// The hash of the text.
  ///@{
  [[nodiscard]] std::size_t operator()(const KXString& s) const noexcept {
    return std::hash<std::string_view>()(Detail::Text(s));
  }
  [[nodiscard]] std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>()(text);
  }
  [[nodiscard]] std::size_t operator()(const char* text) const noexcept {
    return std::hash<std::string_view>()(Detail::TextView(text));
  }
  ///@}
};

/// `==` between a string and a string, a view or a `const char*`, either way
/// round, as the operators above answer it, and transparent (see
/// KXStringHash). A null `const char*` equals no string.
struct KXStringEqual {
  using is_transparent = void;  ///< lookup takes any of the operand types
  /// The == of the operands.
  ///@{
  [[nodiscard]] bool operator()(const KXString& a, const KXString& b) const noexcept { return a == b; }
  [[nodiscard]] bool operator()(const KXString& a, std::string_view b) const noexcept { return a == b; }
  [[nodiscard]] bool operator()(std::string_view a, const KXString& b) const noexcept { return a == b; }
  [[nodiscard]] bool operator()(const KXString& a, const char* b) const noexcept { return a == b; }
  [[nodiscard]] bool operator()(const char* a, const KXString& b) const noexcept { return a == b; }
  ///@}
};

// ---- The standard library's comparison concepts (C++20 on) ------------------------------

#if defined(__cpp_lib_concepts)
/// \cond INTERNAL
namespace Detail {
// The common reference of a string and a view or a std::string, which
// std::equality_comparable_with and std::totally_ordered_with ask for: the
// text that the comparisons read, taken from either side without a copy.
// Comparing two of them compares those texts as the mixed operators do.
class TextReference {
 public:
  TextReference(const KXString& s) noexcept : mText(Text(s)) {}     // NOLINT(google-explicit-constructor)
  TextReference(std::string_view text) noexcept : mText(text) {}    // NOLINT(google-explicit-constructor)
  TextReference(const std::string& text) noexcept : mText(text) {}  // NOLINT(google-explicit-constructor)

  friend bool operator==(TextReference a, TextReference b) noexcept { return a.mText == b.mText; }
  friend std::strong_ordering operator<=>(TextReference a, TextReference b) noexcept {
    return Compare(a.mText, b.mText) <=> 0;
  }

 private:
  std::string_view mText;
};
}  // namespace Detail
/// \endcond
#endif

}  // namespace Tevrin33

namespace std {
/// Hashes the text, as `std::hash<std::string_view>` hashes a view of it:
/// strings that are == hash equally, so `std::unordered_map` and
/// `std::unordered_set` keyed by KXString find equal texts. A string without
/// buffer hashes as the empty text; one with a NUL written inside its length
/// hashes the characters before that NUL.
template <>
struct hash<Tevrin33::KXString> {
  /// The hash of the text up to its terminator.
  [[nodiscard]] size_t operator()(const Tevrin33::KXString& s) const noexcept {
    return Tevrin33::KXStringHash()(s);
  }
};

#if defined(__cpp_lib_concepts)
/// The common reference of a string and text of another type, so that a
/// string is `std::equality_comparable_with` and `std::totally_ordered_with`
/// a `const char*` (or `char*`), a `std::string_view` and a `std::string`,
/// and the range algorithms (`std::ranges::find`, `equal`, `contains`) take
/// text of any of these types. With a C string it is KXString itself (the
/// text converts to a string); with a view or a std::string, which do not
/// convert to a string implicitly, an internal reference to the text.
///
/// The concepts' rule that a comparison equals the comparison of the
/// operands' common references holds for every text that no NUL was written
/// into through Access(false), except a null `const char*`, which equals no
/// string but becomes the empty one.
///@{
template <template <class> class TQual, template <class> class UQual>
struct basic_common_reference<Tevrin33::KXString, const char*, TQual, UQual> {
  using type = Tevrin33::KXString;  ///< the common reference
};
template <template <class> class TQual, template <class> class UQual>
struct basic_common_reference<const char*, Tevrin33::KXString, TQual, UQual> {
  using type = Tevrin33::KXString;  ///< the common reference
};
template <template <class> class TQual, template <class> class UQual>
struct basic_common_reference<Tevrin33::KXString, char*, TQual, UQual> {
  using type = Tevrin33::KXString;  ///< the common reference
};
template <template <class> class TQual, template <class> class UQual>
struct basic_common_reference<char*, Tevrin33::KXString, TQual, UQual> {
  using type = Tevrin33::KXString;  ///< the common reference
};
template <template <class> class TQual, template <class> class UQual>
struct basic_common_reference<Tevrin33::KXString, string_view, TQual, UQual> {
  using type = Tevrin33::Detail::TextReference;  ///< the common reference
};
template <template <class> class TQual, template <class> class UQual>
struct basic_common_reference<string_view, Tevrin33::KXString, TQual, UQual> {
  using type = Tevrin33::Detail::TextReference;  ///< the common reference
};
template <template <class> class TQual, template <class> class UQual>
struct basic_common_reference<Tevrin33::KXString, string, TQual, UQual> {
  using type = Tevrin33::Detail::TextReference;  ///< the common reference
};
template <template <class> class TQual, template <class> class UQual>
struct basic_common_reference<string, Tevrin33::KXString, TQual, UQual> {
  using type = Tevrin33::Detail::TextReference;  ///< the common reference
};
///@}
#endif
}  // namespace std

#endif  // TEVRIN_STRINGS_H
