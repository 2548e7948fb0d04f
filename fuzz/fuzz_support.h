// fuzz_support.h - what every fuzz target shares: an operation reader over
// the fuzzer's input and the check that aborts on the first divergence.
//
// A target reads its input as a stream of small numbers (operation codes,
// indexes, texts), applies each operation to the library's objects and to an
// independent model, and compares them. A divergence prints what differed
// and aborts, so that libFuzzer reports the input as a crash.
#ifndef TEVRIN_FUZZ_SUPPORT_H
#define TEVRIN_FUZZ_SUPPORT_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t, std::uint32_t
#include <cstdio>   // std::fprintf
#include <cstdlib>  // std::abort
#include <string>

namespace tevrin_fuzz {

[[noreturn]] inline void Diverged(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: divergence from the model: %s\n", file, line, what);
  std::abort();
}

// Reads the fuzzer's bytes front to back; an exhausted input reads as zeros,
// so every operation is complete and the run simply ends with More() false.
class OpReader {
 public:
  OpReader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

  bool More() const { return mPos < mSize; }
  std::uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
  // A number below `bound` (bound > 0).
  unsigned int Below(unsigned int bound) { return Byte() % bound; }
  bool Flag() { return (Byte() & 1) != 0; }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return value;
  }
  // Up to `maxLength` bytes. Mostly letters of a three-letter alphabet, so
  // that texts meet each other; a byte with the top bit set is followed by a
  // raw character instead, which brings in NUL and the characters above 127.
  std::string Text(unsigned int maxLength) {
    const unsigned int length = Below(maxLength + 1);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
      const std::uint8_t b = Byte();
      text.push_back((b & 0x80) != 0 ? static_cast<char>(Byte()) : static_cast<char>('a' + b % 3));
    }
    return text;
  }

 private:
  const std::uint8_t* mData;
  std::size_t mSize;
  std::size_t mPos = 0;
};

}  // namespace tevrin_fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::tevrin_fuzz::Diverged(#condition, __FILE__, __LINE__))

#endif  // TEVRIN_FUZZ_SUPPORT_H
