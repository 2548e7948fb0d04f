// SPDX-License-Identifier: MIT
// What the debug builds' check for changes not announced costs: the lexer at
// 1,000 and 100,000 patterns over 64 KiB of the benchmark text, in every form
// (Input(char), Input(text, length), Scan, and the text in lines each ended by
// Flush or by Finish), in nanoseconds a byte. Meant for a library built Debug,
// once as it is and once with TEVRIN_LEXER_CHECK_CHANGES=OFF: the two tables
// side by side give the check's factor. The program itself is optimised
// (-O2), so that it measures the library rather than itself.
//
// Usage: tevrin_lexer_debug_cost (the paths are those of the build).
#include <algorithm>  // std::min
#include <chrono>
#include <cstddef>  // std::size_t
#include <cstdio>   // std::printf
#include <fstream>
#include <iterator>  // std::istreambuf_iterator
#include <string>
#include <vector>

#include "tevrin/lexer.h"

namespace {

// Folds what it is given, so that nothing is optimised away.
struct Digest {
  unsigned long long value = 0;
  void Token(int token) { value = value * 31 + static_cast<unsigned int>(token) + 1; }
  void Char(char ch) { value = value * 31 + static_cast<unsigned char>(ch); }
};

class DigestLexer : public SimpLex {
 public:
  explicit DigestLexer(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) AddPattern(words[i].c_str(), static_cast<int>(i));
  }
  Digest digest;

 protected:
  void Output(int token) override { digest.Token(token); }
  void Output(char ch) override { digest.Char(ch); }
};

struct DigestSink {
  Digest* digest;
  void Token(const SimpLex::Pattern& record) { digest->Token(record.mToken); }
  void Text(const char* chars, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) digest->Char(chars[i]);
  }
};

std::vector<std::string> Lines(const char* path, std::size_t most) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; lines.size() < most && std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

enum Form { kInputChar, kInputBuffer, kScan, kFlush, kFinish, kForms };
const char* const kFormNames[] = {"Input(char)", "Input(text, length)", "Scan", "lines + Flush",
                                  "lines + Finish"};

// One pass of `form` over `text`.
void Pass(DigestLexer& lexer, Form form, const std::string& text) {
  DigestSink sink{&lexer.digest};
  switch (form) {
    case kInputChar:
      for (char ch : text) lexer.Input(ch);
      lexer.Flush();
      break;
    case kInputBuffer:
      lexer.Input(text.data(), text.size());
      lexer.Flush();
      break;
    case kScan:
      lexer.Scan(text.data(), text.size(), sink);
      lexer.Finish(sink);
      break;
    case kFlush:
    case kFinish:
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (form == kFlush) {
          lexer.Input(text.data() + at, end - at);
          lexer.Flush();
        } else {
          lexer.Scan(text.data() + at, end - at, sink);
          lexer.Finish(sink);
        }
        at = end;
      }
      break;
    case kForms:
      break;
  }
}

// The best of a few passes, in nanoseconds a byte.
double NanosecondsPerByte(DigestLexer& lexer, Form form, const std::string& text) {
  double best = 1e300;
  Pass(lexer, form, text);  // builds the engine
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    Pass(lexer, form, text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds * 1e9 / static_cast<double>(text.size()));
  }
  return best;
}

}  // namespace

int main() {
  std::ifstream in(TEVRIN_BENCH_CORPUS, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  text.resize(std::min<std::size_t>(text.size(), std::size_t{64} << 10));
  const std::vector<std::string> sets[] = {
      Lines(TEVRIN_BENCH_KEYWORDS, 1000),
      Lines(TEVRIN_BENCH_PATTERN_SETS "/patterns-100000.txt", 100000),
  };
  if (text.size() < (std::size_t{64} << 10) || sets[0].size() != 1000 || sets[1].size() != 100000) {
    std::fprintf(stderr, "the generated text or pattern sets are missing\n");
    return 1;
  }
  std::printf("%-22s %14s %14s\n", "ns per byte", "1,000 patterns", "100,000");
  double results[kForms][2];
  unsigned long long digest = 0;
  for (int set = 0; set < 2; ++set) {
    DigestLexer lexer(sets[set]);
    for (int form = 0; form < kForms; ++form)
      results[form][set] = NanosecondsPerByte(lexer, static_cast<Form>(form), text);
    digest ^= lexer.digest.value;
  }
  for (int form = 0; form < kForms; ++form)
    std::printf("%-22s %14.2f %14.2f\n", kFormNames[form], results[form][0], results[form][1]);
  std::printf("(digest %llx)\n", digest);
  return 0;
}
