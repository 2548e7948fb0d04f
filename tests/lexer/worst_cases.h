// SPDX-License-Identifier: MIT
// worst_cases.h - the pattern families that make a longest-match lexer read
// characters again and again, each with a text of its kind, for the tests
// that hold the buffer form and Scan to the step-by-step model there.
#ifndef TEVRIN_TESTS_WORST_CASES_H
#define TEVRIN_TESTS_WORST_CASES_H

#include <cstddef>  // std::size_t
#include <string>
#include <utility>  // std::pair
#include <vector>

namespace lexer_test {

struct WorstCase {
  const char* name;
  std::vector<std::pair<std::string, int>> patterns;  // in the order added
  std::string text;
};

inline std::string Times(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// The families at pattern length about `l`, each over a text of about `n`
// characters.
inline std::vector<WorstCase> WorstCases(std::size_t l, std::size_t n) {
  std::vector<WorstCase> cases;
  cases.push_back({"restart after a short match", {{"a", 1}, {Times("a", l) + "b", 2}}, Times("a", n)});
  cases.push_back({"alternating near-miss", {{Times("ab", l) + "c", 1}, {"b", 2}}, Times("ab", n / 2)});
  WorstCase prefixes{"every prefix", {}, Times("a", n)};
  for (std::size_t k = 1; k <= l; ++k) prefixes.patterns.push_back({Times("a", k), static_cast<int>(k)});
  prefixes.patterns.push_back({Times("a", l) + "b", 0});
  cases.push_back(prefixes);
  WorstCase ladder{"a ladder of tails", {}, Times("a", n)};
  for (std::size_t k = 1; k <= l; ++k) ladder.patterns.push_back({Times("a", k) + "b", static_cast<int>(k)});
  cases.push_back(ladder);
  cases.push_back({"two long near-misses",
                   {{Times("a", l) + "b", 1}, {Times("a", l - 1) + "c", 2}, {"ab", 3}},
                   Times("a", n)});
  cases.push_back(
      {"a half-length match inside", {{Times("a", l) + "b", 1}, {Times("a", l / 2), 2}}, Times("a", n)});
  // Near-misses broken now and then, so that tokens and passing characters
  // alternate with the long reads.
  cases.push_back({"alternating near-miss, broken",
                   {{Times("ab", l) + "c", 1}, {"b", 2}, {"ab", 3}},
                   Times(Times("ab", l + 3) + "c" + Times("ab", l / 2) + "x", n / (3 * l + 8) + 1)});
  return cases;
}

}  // namespace lexer_test

#endif  // TEVRIN_TESTS_WORST_CASES_H
