// SPDX-License-Identifier: MIT
// make_corpus: writes the lexer benchmark's text, at least 16 MiB of ordinary
// English prose, built deterministically from the committed sentences.
//
// Usage: make_corpus <sentences.txt> <output>
// Sentences are picked by a fixed linear congruential sequence, grouped into
// paragraphs of 3 to 7 sentences and wrapped at 72 columns, so every build
// produces the same bytes on every platform.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_corpus <sentences.txt> <output>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<std::string> sentences;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a checkout with CRLF endings
    if (!line.empty()) sentences.push_back(line);
  }
  if (sentences.empty()) {
    std::fprintf(stderr, "make_corpus: no sentences in %s\n", argv[1]);
    return 1;
  }

  constexpr std::size_t kLeast = std::size_t{16} << 20;
  constexpr std::size_t kColumns = 72;
  std::uint32_t state = 20261222u;
  auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };

  std::string text;
  text.reserve(kLeast + 4096);
  std::size_t previous = sentences.size();
  while (text.size() < kLeast) {
    const std::uint32_t count = 3 + next(5);
    std::string line;
    for (std::uint32_t s = 0; s < count; ++s) {
      std::size_t pick = next(static_cast<std::uint32_t>(sentences.size()));
      if (pick == previous) pick = (pick + 1) % sentences.size();
      previous = pick;
      // Word by word into lines of at most kColumns characters.
      const std::string& sentence = sentences[pick];
      std::size_t at = 0;
      while (at < sentence.size()) {
        std::size_t end = sentence.find(' ', at);
        if (end == std::string::npos) end = sentence.size();
        const std::string word = sentence.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > kColumns) {
          text += line;
          text += '\n';
          line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        at = end + 1;
      }
    }
    text += line;
    text += "\n\n";
  }

  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  return out.good() ? 0 : 1;
}
