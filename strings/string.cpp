// SPDX-License-Identifier: MIT
// KXString and its shared representation.
#include <cstdint>  // std::uint64_t
#include <cstring>  // std::memchr, std::memcpy, std::memmove, std::strcmp, std::strlen, std::strstr
#include <new>      // std::bad_array_new_length

#include "tevrin/strings.h"

namespace Tevrin33 {
namespace {

constexpr std::uint64_t kLargestBuffer = 0xFFFFFFFFu;

// Room for `characters` characters as a 32-bit capacity request: the buffer
// (characters + 1 bytes) must have a 32-bit size, or the request is a failed
// allocation rather than a wrapped, too-short buffer.
unsigned int CheckedRoom(std::uint64_t characters) {
  if (characters + 1 > kLargestBuffer) throw std::bad_array_new_length();
  return static_cast<unsigned int>(characters);
}

unsigned int LengthOf(const char* text) { return CheckedRoom(std::strlen(text)); }

bool IsEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

// A representation without buffer reads as empty text.
const char* TextOrEmpty(const char* buffer) { return buffer != nullptr ? buffer : ""; }

}  // namespace

// ---- KXString::KXStringObject ----------------------------------------------

KXString::KXStringObject::KXStringObject(unsigned int n)
    : mBuffer(new char[CheckedRoom(n) + std::uint64_t{1}]), mCapacity(n + 1), mLength(0), mRefCount(1) {
  mBuffer[0] = '\0';
}

KXString::KXStringObject::KXStringObject(char* text, bool adopt)
    : mBuffer(nullptr), mCapacity(1), mLength(text != nullptr ? LengthOf(text) : 0), mRefCount(1) {
  mCapacity = mLength + 1;
  if (text == nullptr) return;
  if (adopt) {
    mBuffer = text;
  } else {
    mBuffer = new char[mCapacity];
    std::memcpy(mBuffer, text, mCapacity);
  }
}

KXString::KXStringObject::~KXStringObject() {
  delete[] mBuffer;
  mBuffer = nullptr;
}

void KXString::KXStringObject::Append(const char* text, unsigned int n) {
  if (IsEmptyText(text) || n == 0) return;

  // Characters that will be copied: up to n, stopping at text's NUL. Counted
  // before anything is written, so text lying inside this buffer is appended
  // as it stood when the call began.
  const void* nul = std::memchr(text, '\0', n);
  const unsigned int copied =
      nul != nullptr ? static_cast<unsigned int>(static_cast<const char*>(nul) - text) : n;

  // Growth is sized by the maximum count n, exactly: no reserve.
  const std::uint64_t need = std::uint64_t{mLength} + n;
  char* released = nullptr;
  if (mCapacity <= need) {
    const unsigned int capacity = CheckedRoom(need) + 1;
    char* grown = new char[capacity];
    if (mBuffer != nullptr) std::memcpy(grown, mBuffer, mLength + std::size_t{1});
    released = mBuffer;  // kept alive until the copy below is done
    mBuffer = grown;
    mCapacity = capacity;
  }
  std::memmove(mBuffer + mLength, text, copied);
  mLength += copied;
  mBuffer[mLength] = '\0';
  delete[] released;
}

KXString::KXStringObject* KXString::KXStringObject::Destroy() noexcept {
  delete this;
  return nullptr;
}

// ---- KXString: construction ------------------------------------------------

KXString::KXString(unsigned int n) : mObject(new KXStringObject(n)) {}

KXString::KXString(const char* text) : mObject(new KXStringObject(IsEmptyText(text) ? 0u : LengthOf(text))) {
  // The room is exactly the text's length, which has no NUL before its end:
  // the append would copy all of it, so the text and its terminator are
  // copied at once instead of being scanned again.
  const unsigned int length = mObject->mCapacity - 1;
  if (length == 0) return;
  std::memcpy(mObject->mBuffer, text, length + std::size_t{1});
  mObject->mLength = length;
}

KXString::KXString(const char* text, unsigned int n) : mObject(new KXStringObject(n)) {
  mObject->Append(text, n);
}

KXString KXString::OwnString(char* text) { return KXString(new KXStringObject(text, true)); }

// ---- Reading and comparing -------------------------------------------------

char* KXString::Access(bool copy) const {
  if (!copy) return mObject->mBuffer;
  const unsigned int length = mObject->mLength;
  char* duplicate = new char[length + std::size_t{1}];
  if (length != 0) std::memcpy(duplicate, mObject->mBuffer, length);
  duplicate[length] = '\0';
  return duplicate;
}

bool KXString::SameText(const KXString& other) const noexcept {
  return std::strcmp(TextOrEmpty(mObject->mBuffer), TextOrEmpty(other.mObject->mBuffer)) == 0;
}

bool KXString::operator==(const char* text) const noexcept {
  if (text == nullptr) return false;
  return std::strcmp(TextOrEmpty(mObject->mBuffer), text) == 0;
}

// ---- Searching -------------------------------------------------------------

int KXString::Contains(const char* needle) const noexcept {
  if (IsEmptyText(needle)) return 1;
  return std::strstr(TextOrEmpty(mObject->mBuffer), needle) != nullptr ? 1 : 0;
}

unsigned int KXString::count(const char* needle, unsigned int len) {
  // An empty needle would be found at the same place forever.
  if (IsEmptyText(needle) || mObject->mBuffer == nullptr) return 0;
  if (len == 0) len = LengthOf(needle);

  const char* text = mObject->mBuffer;
  const char* terminator = text + mObject->mLength;
  unsigned int hits = 0;
  for (const char* hit = std::strstr(text, needle); hit != nullptr; hit = std::strstr(text, needle)) {
    ++hits;
    // Resume len characters on, but never past the terminator.
    const std::size_t rest = static_cast<std::size_t>(terminator - hit);
    text = hit + (len < rest ? len : rest);
  }
  return hits;
}

// ---- Editing ---------------------------------------------------------------

void KXString::Append(const char* text, unsigned int n) {
  if (IsEmptyText(text)) return;
  if (mObject->mRefCount == 1) {
    mObject->Append(text, n);
    return;
  }
  // Shared: fill a private representation while the old one (into which
  // `text` may point) is still alive, then let go of the old one.
  KXStringObject* own = new KXStringObject(CheckedRoom(std::uint64_t{mObject->mLength} + n));
  own->Append(mObject->mBuffer, mObject->mLength);
  own->Append(text, n);
  mObject->DecRef();
  mObject = own;
}

void KXString::Append(const char* text) {
  if (IsEmptyText(text)) return;
  Append(text, LengthOf(text));
}

void KXString::Append(char ch) {
  const char text[2] = {ch, '\0'};
  Append(text, 1);
}

void KXString::Append(const KXString& other) { Append(other.mObject->mBuffer, other.mObject->mLength); }

KXString& KXString::operator+=(const KXString& other) {
  Append(other);
  return *this;
}

KXString& KXString::operator+=(const char* text) {
  Append(text);
  return *this;
}

void KXString::operator<<=(TevrinULong value) {
  // Digits are written back to front into a scratch array of digits + 1 bytes.
  char scratch[11];
  const unsigned int digits = computeDigits(value);
  scratch[digits] = '\0';
  std::uint32_t rest = static_cast<std::uint32_t>(value);
  for (unsigned int i = digits; i-- > 0; rest /= 10) scratch[i] = static_cast<char>('0' + rest % 10);
  // The maximum count is digits + 1, so growth leaves one byte to spare.
  Append(scratch, digits + 1);
}

void KXString::Clear() {
  if (mObject->mLength == 0) return;
  KXStringObject* empty = new KXStringObject(0u);
  mObject->DecRef();
  mObject = empty;
}

unsigned int KXString::computeDigits(TevrinULong value) noexcept {
  std::uint32_t rest = static_cast<std::uint32_t>(value);
  unsigned int digits = 1;
  for (; rest >= 10; rest /= 10) ++digits;
  return digits;
}

// ---- Concatenation ---------------------------------------------------------

KXString KXString::operator+(const KXString& other) const {
  KXString result(CheckedRoom(std::uint64_t{mObject->mLength} + other.mObject->mLength));
  result.Append(*this);
  result.Append(other);
  return result;
}

KXString KXString::operator+(const char* text) const {
  if (IsEmptyText(text)) return *this;
  const unsigned int length = LengthOf(text);
  KXString result(CheckedRoom(std::uint64_t{length} + mObject->mLength));
  result.Append(*this);
  result.Append(text, length);
  return result;
}

}  // namespace Tevrin33

Tevrin33::KXString operator+(const char* text, const Tevrin33::KXString& other) {
  if (Tevrin33::IsEmptyText(text)) return other;
  const unsigned int length = Tevrin33::LengthOf(text);
  Tevrin33::KXString result(Tevrin33::CheckedRoom(std::uint64_t{length} + other.Length()));
  result.Append(text, length);
  result.Append(other);
  return result;
}
