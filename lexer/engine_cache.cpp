// SPDX-License-Identifier: MIT
// SimpLex's engine cache: the engines' constructors, the build of the engine
// for a list, and the debug check of the list against what it was built from.
#include "engine_cache.h"

#include <algorithm>  // std::max
#include <cstdio>     // std::fprintf, the message of a change not announced
#include <cstdlib>    // std::abort

// The library's cold code (the cold parts of every function, and the
// functions marked cold) is laid out first and the scanner's hot loops
// (simplex.cpp) after it, so the size of this file's cold code decides
// their alignment. The functions marked cold here run once per change of
// the list (Rebuild), for a list left out of length order, or in debug
// builds only (CheckRecords); marked so, they leave the scanner's
// functions on the 64-byte boundaries they had before this file and
// automaton.cpp were one (and those of simplex.cpp's own section on the
// same 128-byte ones). Measured: sets that moved them by 32 bytes cost
// Lexer.Floor/simplex.buffer 20% and Lexer.Worst's near-miss/4096 12%.

SimpLex::Engine::Engine(const CVArray& patterns, std::uint64_t gen)
    : Engine(patterns, gen, std::vector<std::uint32_t>()) {}

SimpLex::Engine::Engine(const CVArray& patterns, std::uint64_t gen, std::vector<std::uint32_t>&& window)
    : EngineServes(gen, patterns.Count()), Automaton(patterns, window, kWindow) {
  scratch.window = std::move(window);
  ordered = count;  // the build's caller found the list in length order
  if (TEVRIN_LEXER_CHECKS_CHANGES) {
    built.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const Tevrin33::KXString& text = static_cast<const Pattern*>(patterns.Get(i))->mText;
      built[i] = Built{text.Access(), text.Length()};
    }
  }
}

TEVRIN_COLD SimpLex::Engine::Engine(OutOfOrder verdict, std::uint64_t gen) : EngineServes(gen, kNone) {
  outOfOrder = verdict.records;
}

SimpLex::Engine::Engine(InOrder known, std::uint64_t gen) : EngineServes(gen, kNone) {
  ordered = known.records;
}

TEVRIN_COLD SimpLex::Engine* SimpLex::Engine::Rebuild(SimpLex& lexer) {
  const CVArray& patterns = lexer.mPatterns;
  const std::uint32_t count = patterns.Count();
  if (count == 0) {
    NoteCount(lexer);  // the engine kept no longer serves, whatever is added later
    return nullptr;
  }
  // The trie stands for trying the records in list order only when the
  // longer texts come first, as AddPattern keeps them.
  bool ordered = true;
  for (std::uint32_t i = 1; i < count && ordered; ++i) {
    ordered = static_cast<const Pattern*>(patterns.Get(i - 1))->mText.Length() >=
              static_cast<const Pattern*>(patterns.Get(i))->mText.Length();
  }
  // Numbered past the engine it replaces, so that an outer call holding that
  // one sees the change even if the new one lands at the same address.
  const std::uint64_t generation = (lexer.mEngine != nullptr ? lexer.mEngine->generation : 0) + 1;
  Engine* engine = ordered ? new Engine(patterns, generation) : new Engine(OutOfOrder{count}, generation);
  Retire(lexer.mEngine);
  lexer.mEngine = engine;
  return ordered ? engine : nullptr;
}

TEVRIN_COLD void SimpLex::Engine::CheckRecords(const SimpLex& lexer, bool atEnd) {
  Engine* engine = lexer.mEngine;
  const std::uint32_t count = lexer.mPatterns.Count();
  if (engine == nullptr || engine->count != count || engine->built.size() != count) return;
  ++engine->scratch.checkPoints;
  // A short list whole, a long one a record at a time.
  std::uint32_t compared = 1;
  if (count <= kCheckedWhole || (atEnd && engine->scratch.checkPoints >= count)) {
    compared = count;
    engine->scratch.checkPoints = 0;
  }
  std::uint32_t i = engine->scratch.checkNext < count ? engine->scratch.checkNext : 0;
  for (std::uint32_t k = 0; k < compared; ++k, i = i + 1 == count ? 0 : i + 1) {
    const Pattern* record = static_cast<const Pattern*>(lexer.mPatterns.Get(i));
    const Built& was = engine->built[i];
    if (record->mText.Access() == was.text && record->mText.Length() == was.length) continue;
    std::fprintf(stderr,
                 "SimpLex: record %u of mPatterns changed without PatternsChanged(), which a derived class "
                 "calls after changing the list other than by AddPattern\n",
                 static_cast<unsigned int>(i));
    std::abort();
  }
  engine->scratch.checkNext = i;
  engine->scratch.checkWait = count <= kCheckedWhole ? 0 : kCheckEvery - 1;
}
