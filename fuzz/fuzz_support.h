// SPDX-License-Identifier: MIT
// fuzz_support.h - what every fuzz target shares: the reader over the
// fuzzer's input, the run loop and entry point, and the check that aborts on
// the first divergence.
//
// A target reads its input as a stream of small numbers (operations, indexes,
// texts), applies each operation to the library's objects and to an
// independent model, and compares them. A divergence prints what differed
// and aborts, so that libFuzzer reports the input as a crash.
//
// A target is a class that provides
//   enum class Op { ..., Count };       its operations, Count last
//   static constexpr tevrin_fuzz::Weighted<Op> kOperations[] = {...};
//                                       each operation once, with its weight
//   explicit Target(tevrin_fuzz::OpReader& in);
//                                       may read a set-up from `in` first
//   void Apply(Op op);                  reads the operation's arguments, applies it
//   void Check();                       compares the library with the model
// and keeps any check of the end state for its destructor. One line,
// TEVRIN_FUZZ_TARGET(Target), after the class makes it the fuzzer's entry point.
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
  // One of the values of an enum that ends in Count, all equally likely.
  template <class Choice>
  Choice Pick() {
    return static_cast<Choice>(Below(static_cast<unsigned int>(Choice::Count)));
  }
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

// An operation of a target and how often the run picks it. An operation is
// read from one byte as a code below the sum of the weights; in table order,
// each operation owns as many consecutive codes as its weight. The table thus
// fixes what each byte of the seed corpus means: reordering or reweighting it
// turns the seeds into other inputs.
template <class Op>
struct Weighted {
  Op op;
  unsigned int weight;
};

template <class Op, std::size_t N>
constexpr unsigned int TotalWeight(const Weighted<Op> (&table)[N]) {
  unsigned int total = 0;
  for (const Weighted<Op>& entry : table) total += entry.weight;
  return total;
}

// Whether `table` names every operation below Op::Count exactly once, each
// with a weight, and one byte can tell all their codes apart.
template <class Op, std::size_t N>
constexpr bool NamesEveryOperationOnce(const Weighted<Op> (&table)[N]) {
  constexpr std::size_t kOperations = static_cast<std::size_t>(Op::Count);
  if (N != kOperations) return false;
  for (std::size_t op = 0; op < kOperations; ++op) {
    std::size_t named = 0;
    for (const Weighted<Op>& entry : table) named += static_cast<std::size_t>(entry.op) == op;
    if (named != 1) return false;
  }
  for (const Weighted<Op>& entry : table)
    if (entry.weight == 0) return false;
  return TotalWeight(table) <= 256;
}

template <class Op, std::size_t N>
Op ReadOperation(OpReader& in, const Weighted<Op> (&table)[N]) {
  unsigned int code = in.Below(TotalWeight(table));
  for (const Weighted<Op>& entry : table) {
    if (code < entry.weight) return entry.op;
    code -= entry.weight;
  }
  return table[N - 1].op;  // not reached: the codes stay below the total
}

// One input: the target reads its set-up, then applies operations and checks
// the model after each one until the input is used up.
template <class Target>
void Run(const std::uint8_t* data, std::size_t size) {
  static_assert(
      NamesEveryOperationOnce(Target::kOperations),
      "kOperations must name each operation below Op::Count once, with a weight, 256 codes at most");
  OpReader in(data, size);
  Target target(in);
  while (in.More()) {
    target.Apply(ReadOperation(in, Target::kOperations));
    target.Check();
  }
}

}  // namespace tevrin_fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::tevrin_fuzz::Diverged(#condition, __FILE__, __LINE__))

// The libFuzzer entry point, running each input through `Target`.
#define TEVRIN_FUZZ_TARGET(Target)                                                    \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    ::tevrin_fuzz::Run<Target>(data, size);                                           \
    return 0;                                                                         \
  }

#endif  // TEVRIN_FUZZ_SUPPORT_H
