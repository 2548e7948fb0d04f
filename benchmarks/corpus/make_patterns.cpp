// SPDX-License-Identifier: MIT
// make_patterns: writes one of the lexer benchmark's large pattern sets, one
// pattern per line in the order they are added, built deterministically from
// the committed sentences and keyword list.
//
// Usage: make_patterns <sentences.txt> <keywords.txt> <count> <output>
// The set starts with the vocabulary (every word of the sentences as written,
// then every keyword, each once), then every pair of neighbouring words of
// the sentences ("the harbour"), and is filled up to <count> by a fixed
// linear congruential sequence with, in equal shares, random pairs of
// vocabulary words (which share their beginnings with words of the text but
// rarely occur in it) and random words of 2 or 3 syllables. A text may occur
// more than once; the lexer then reports the token of the copy added last.
// Patterns hold letters and single spaces only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // std::strtoul
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// The words of a line: runs of letters.
std::vector<std::string> WordsOf(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : line + ' ') {
    if (IsLetter(ch)) {
      word += ch;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

std::vector<std::string> Lines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a checkout with CRLF endings
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_patterns <sentences.txt> <keywords.txt> <count> <output>\n");
    return 2;
  }
  const std::vector<std::string> sentences = Lines(argv[1]);
  const std::vector<std::string> keywords = Lines(argv[2]);
  const std::size_t count = std::strtoul(argv[3], nullptr, 10);
  if (sentences.empty() || keywords.empty() || count == 0) {
    std::fprintf(stderr, "make_patterns: no sentences, no keywords or no count\n");
    return 1;
  }

  std::vector<std::string> patterns;
  std::vector<std::string> vocabulary;
  std::set<std::string> seen;
  const auto addWord = [&](const std::string& word) {
    if (seen.insert(word).second) vocabulary.push_back(word);
  };
  for (const std::string& sentence : sentences)
    for (const std::string& word : WordsOf(sentence)) addWord(word);
  for (const std::string& keyword : keywords)
    for (const std::string& word : WordsOf(keyword)) addWord(word);
  patterns = vocabulary;
  for (const std::string& sentence : sentences) {
    const std::vector<std::string> words = WordsOf(sentence);
    for (std::size_t i = 1; i < words.size(); ++i) patterns.push_back(words[i - 1] + ' ' + words[i]);
  }

  std::uint32_t state = 20261226u;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  const char* const onsets[] = {"b", "c", "d", "f", "g", "h",  "j",  "k",  "l",  "m",  "n",  "p",  "r",
                                "s", "t", "v", "w", "z", "st", "tr", "ch", "sh", "br", "pl", "gr", "th"};
  const char* const vowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "ai", "ee", "y"};
  const char* const codas[] = {"", "", "", "n", "r", "s", "t", "l", "m", "ck", "nd", "st"};
  const auto pick = [&next](const auto& table) { return table[next(sizeof table / sizeof table[0])]; };
  while (patterns.size() < count) {
    if (next(2) == 0) {
      const std::string& first = vocabulary[next(static_cast<std::uint32_t>(vocabulary.size()))];
      const std::string& second = vocabulary[next(static_cast<std::uint32_t>(vocabulary.size()))];
      patterns.push_back(first + ' ' + second);
    } else {
      std::string word;
      for (std::uint32_t syllables = 2 + next(2); syllables > 0; --syllables)
        word += std::string(pick(onsets)) + pick(vowels) + pick(codas);
      patterns.push_back(word);
    }
  }
  patterns.resize(count);

  std::ofstream out(argv[4], std::ios::binary);
  for (const std::string& pattern : patterns) out << pattern << '\n';
  return out.good() ? 0 : 1;
}
