// SPDX-License-Identifier: MIT
// tokenize.cpp - finds the words of a word list in a text, longest first.
//
// Shows a lexer derived from SimpLex whose patterns come from a
// KXStringSequence, the input fed a block at a time, two ways of receiving its
// outputs (print each token and pass-through run, or count the tokens), and
// the Flush that settles a match left open at the end of the input. Run with
// --help.
#include <cstddef>  // std::size_t
#include <cstdio>   // std::printf
#include <string>
#include <vector>

#include "example_io.h"
#include "tevrin/lexer.h"
#include "tevrin/strings.h"

using Tevrin33::KXString;
using Tevrin33::KXStringSequence;

namespace {

const char kProgram[] = "tevrin-tokenize";

const char kUsage[] =
    "usage: tevrin-tokenize [options] [INPUT]\n"
    "Finds fixed patterns in INPUT (standard input when absent or -), the longest\n"
    "one at each position, and prints each token and each run of other text.\n"
    "  -w, --words FILE    the patterns, one per line; a pattern's token is its\n"
    "                      line number (blank lines hold no pattern)\n"
    "  -e, --pattern TEXT  one more pattern, numbered after the word list's lines\n"
    "  -c, --counts        print only how often each pattern was found\n"
    "  -b, --block BYTES   read and lex the input BYTES at a time (default 65536);\n"
    "                      the output is the same for every size\n"
    "  -h, --help          print this help\n"
    "Exit status: 0 on success, 1 when a file cannot be read or the word list is\n"
    "empty, 2 for a usage error.\n";

/// The patterns of a word list: pattern n (from 1) is the entry at index
/// n - 1, so that a token is also the index of its text.
class KeywordLexer : public SimpLex {
 public:
  explicit KeywordLexer(const KXStringSequence& words) : mWords(words) {
    // Empty entries (blank lines) keep their numbers; AddPattern ignores them.
    int token = 0;
    for (const KXString& word : mWords) AddPattern(word, ++token);
  }

  /// The text of `token`.
  KXString Text(int token) const { return mWords.Get(static_cast<unsigned int>(token - 1)); }
  /// The entries in token order, blank ones included.
  const KXStringSequence& Words() const { return mWords; }

 private:
  KXStringSequence mWords;  ///< shares the texts of the caller's sequence
};

/// Prints every token as it is recognised, and the characters between
/// tokens as one run each.
class PrintingLexer : public KeywordLexer {
 public:
  using KeywordLexer::KeywordLexer;

  /// Also prints the run still pending, which no token follows.
  void Flush() override {
    KeywordLexer::Flush();
    EndRun();
  }

 protected:
  void Output(int token) override {
    EndRun();
    const KXString text = Text(token);
    std::printf("token %d %s\n", token, Quote(text.Access(), text.Length()).c_str());
  }
  void Output(char ch) override { mRun.push_back(ch); }

 private:
  void EndRun() {
    if (mRun.empty()) return;
    std::printf("text %s\n", Quote(mRun.data(), mRun.size()).c_str());
    mRun.clear();
  }

  std::string mRun;  ///< pass-through characters since the last token
};

/// Counts the tokens; the characters between them are only counted.
class CountingLexer : public KeywordLexer {
 public:
  explicit CountingLexer(const KXStringSequence& words) : KeywordLexer(words), mHits(words.Count() + 1, 0) {}

  /// A table of token, count and pattern, in token order.
  void Print() const {
    std::printf("token\tcount\tpattern\n");
    unsigned int token = 0;
    for (const KXString& text : Words()) {
      ++token;
      if (text.Length() != 0)
        std::printf("%u\t%lu\t%s\n", token, mHits[token], Quote(text.Access(), text.Length()).c_str());
    }
    std::printf("-\t%lu\t(other characters)\n", mOther);
  }

 protected:
  void Output(int token) override { ++mHits[static_cast<unsigned int>(token)]; }
  void Output(char) override { ++mOther; }

 private:
  std::vector<unsigned long> mHits;  ///< by token; index 0 unused
  unsigned long mOther = 0;
};

/// Appends the lines of `file` to `words`; false with `error` set when the
/// file cannot be read.
bool ReadWordList(const std::string& path, KXStringSequence& words, std::string& error) {
  InputFile file;
  if (!file.Open(path)) {
    error = file.Error();
    return false;
  }
  std::string line;
  bool any = false;
  while (file.ReadLine(line)) {
    // KXString ends at a NUL, so such a pattern would silently lose its tail.
    if (line.find('\0') != std::string::npos) {
      error = path + ": line " + std::to_string(words.Count() + 1) + " contains a NUL byte";
      return false;
    }
    words.Append(line.c_str());
    any = any || !line.empty();
  }
  if (file.Failed()) {
    error = file.Error();
  } else if (!any) {
    error = path + ": the word list is empty";
  }
  return error.empty();
}

/// Runs all of `input` through `lexer` a block at a time, then flushes it.
/// Each block goes in whole: the lexer gives exactly the outputs that feeding
/// it character by character would, and a match may run across blocks. A
/// pattern still open at the end of the input holds characters back until
/// Flush gives them out. False when reading failed.
bool Feed(SimpLex& lexer, InputFile& input, std::size_t blockSize) {
  std::vector<char> block(blockSize);
  for (std::size_t got; (got = input.Read(block.data(), block.size())) != 0;) lexer.Input(block.data(), got);
  if (input.Failed()) return false;
  lexer.Flush();
  return true;
}

/// `text` as a block size from 1 to 2^30 bytes, or 0 when it is not one.
std::size_t BlockSize(const std::string& text) {
  std::size_t size = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9' || size > (std::size_t{1} << 30)) return 0;
    size = size * 10 + static_cast<std::size_t>(ch - '0');
  }
  return size <= (std::size_t{1} << 30) ? size : 0;
}

int Run(int argc, char** argv) {
  bool counts = false;
  std::size_t blockSize = 64 * 1024;
  std::string wordsPath;
  std::vector<std::string> extra;
  std::string inputPath;
  bool optionsEnded = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      if (!inputPath.empty()) return Fail(kProgram, "one INPUT only, not also '" + arg + "' (see --help)", 2);
      inputPath = arg;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return OutputWritten() ? 0 : Fail(kProgram, "cannot write the help", 1);
    } else if (arg == "-c" || arg == "--counts") {
      counts = true;
    } else if (arg == "-w" || arg == "--words" || arg == "-e" || arg == "--pattern" || arg == "-b" ||
               arg == "--block") {
      if (i + 1 == argc) return Fail(kProgram, "option " + arg + " needs a value (see --help)", 2);
      const std::string value = argv[++i];
      if (arg == "-b" || arg == "--block") {
        blockSize = BlockSize(value);
        if (blockSize == 0)
          return Fail(kProgram, "--block needs a size from 1 to 1073741824, not '" + value + "'", 2);
      } else if (arg == "-w" || arg == "--words") {
        if (!wordsPath.empty()) return Fail(kProgram, "one word list only (see --help)", 2);
        wordsPath = value;
      } else {
        extra.push_back(value);
      }
    } else {
      return Fail(kProgram, "unknown option '" + arg + "' (see --help)", 2);
    }
  }

  KXStringSequence words;
  std::string error;
  if (!wordsPath.empty() && !ReadWordList(wordsPath, words, error)) return Fail(kProgram, error, 1);
  for (const std::string& pattern : extra) {
    if (pattern.empty()) return Fail(kProgram, "--pattern needs a non-empty TEXT", 2);
    words.Append(pattern.c_str());
  }
  if (words.Count() == 0) return Fail(kProgram, "no patterns: give --words FILE or --pattern TEXT", 2);

  InputFile input;
  if (!input.Open(inputPath.empty() ? "-" : inputPath)) return Fail(kProgram, input.Error(), 1);

  if (counts) {
    CountingLexer counter(words);
    if (!Feed(counter, input, blockSize)) return Fail(kProgram, input.Error(), 1);
    counter.Print();
  } else {
    PrintingLexer printer(words);
    if (!Feed(printer, input, blockSize)) return Fail(kProgram, input.Error(), 1);
  }
  return OutputWritten() ? 0 : Fail(kProgram, "cannot write the output", 1);
}

}  // namespace

int main(int argc, char** argv) { return RunProgram(kProgram, Run, argc, argv); }
