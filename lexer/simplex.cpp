// SPDX-License-Identifier: MIT
// SimpLex: longest-first matching of fixed patterns over a character stream.
#include "tevrin/lexer.h"

#include <algorithm>  // std::copy, std::partition_point, std::sort
#include <memory>     // std::unique_ptr, so that a failed step frees what it made
#include <utility>    // std::pair
#include <vector>

#include "backward_pass.h"
#include "emitters.h"
#include "engine_cache.h"
#include "forward_scan.h"
#include "records.h"
#include "settle.h"

// ---- Scan and Finish: results in batches ------------------------------------------

// One batch of Scan: lexes on from the cursor (held characters left by the
// previous batch, then text[at..]) until the batch is full or the text ends.
std::size_t SimpLex::Engine::ScanItems(SimpLex& lexer, const char* text, std::size_t length,
                                       ScanCursor& cursor, ScanItem* items) {
  CheckUnchanged(lexer);
  Items emit(lexer.mPatterns, items);
  const char* const given = text + cursor.at;
  const std::size_t givenLength = length - cursor.at;
  if (givenLength == 0 && cursor.heldLength == 0) {
    // Nothing to lex, as Input of no characters: the state stays.
    cursor.more = false;
    return 0;
  }
  if (lexer.mPatterns.Count() == 0) {
    NoteCount(lexer);
    // Without patterns every character passes through and the state stays.
    if (givenLength != 0) emit.Chars(reinterpret_cast<const unsigned char*>(given), givenLength);
    cursor.at = length;
    cursor.more = false;
    return emit.Count();
  }
  Text scanned{cursor.held, cursor.heldLength, given, givenLength};
  Engine* const engine = lexer.mEngine;
  // A window of the backward pass serves the batches of one call only: the
  // caller may write new characters where the last call's were.
  if (cursor.at == 0 && cursor.heldLength == 0 && engine != nullptr) {
    engine->scratch.windowEnd = engine->scratch.windowHeldEnd = nullptr;
    engine->scratch.settleEnd = nullptr;
  }
  const std::size_t stop = ForwardScan<Items>::Lex(lexer, emit, scanned);
  Advance(cursor, scanned.held, scanned.heldLength, stop, length);
  return emit.Count();
}

// Moves `cursor` past `stop` positions of the text that a batch scanned:
// `heldLength` characters at `held`, then the cursor's given ones, up to
// `length` of them in all.
void SimpLex::Engine::Advance(ScanCursor& cursor, const char* held, std::size_t heldLength, std::size_t stop,
                              std::size_t length) {
  if (stop < heldLength) {
    cursor.held = held + stop;
    cursor.heldLength = heldLength - stop;
  } else {
    cursor.at += stop - heldLength;
    cursor.held = nullptr;
    cursor.heldLength = 0;
  }
  cursor.more = cursor.heldLength != 0 || cursor.at != length;
}

// One batch of Finish: the held characters left by the previous batch, then
// Flush's rounds, each settling the pending match: the output its mismatch
// makes, then the rest of the held characters lexed again.
std::size_t SimpLex::Engine::FinishItems(SimpLex& lexer, ScanCursor& cursor, ScanItem* items) {
  NoteCount(lexer);
  CheckUnchangedAtEnd(lexer);
  Items emit(lexer.mPatterns, items);
  // No window of the backward pass from a Scan before: its text may be gone.
  if (cursor.heldLength == 0 && lexer.mEngine != nullptr) {
    lexer.mEngine->scratch.windowEnd = lexer.mEngine->scratch.windowHeldEnd = nullptr;
    lexer.mEngine->scratch.settleEnd = nullptr;
  }
  for (;;) {
    Engine* const current = lexer.mEngine;
    if (cursor.heldLength != 0 && lexer.mPatternIndex == 0 && lexer.mMatched == 0 && current != nullptr &&
        current->count == lexer.mPatterns.Count()) {
      // Idle on a current engine, as after the output of a pending match's
      // mismatch: the rest is settled in one pass, and Finish ends idle.
      ForwardScan<Items>::SettleDecided(lexer, *current, emit, cursor);
      if (cursor.more) return emit.Count();
    } else if (cursor.heldLength != 0) {
      Text scanned{cursor.held, cursor.heldLength, nullptr, 0};
      const std::size_t stop = ForwardScan<Items>::Lex(lexer, emit, scanned);
      Advance(cursor, scanned.held, scanned.heldLength, stop, 0);
      if (cursor.more) return emit.Count();
    }
    const std::uint32_t index = lexer.mPatternIndex;
    const std::uint32_t matched = lexer.mMatched;
    if (!IsPartialMatch(lexer.mPatterns, index, matched)) break;
    if (!emit.HasRoom()) {
      cursor.more = true;
      return emit.Count();
    }
    const unsigned char* const held =
        reinterpret_cast<const unsigned char*>(RecordAt(lexer.mPatterns, index)->mText.Access());
    std::size_t from = 0;
    Engine* const engine = ForList(lexer);
    const std::uint32_t node =
        engine != nullptr && matched < engine->Length(index) ? engine->Canonical(index, matched) : kNone;
    if (node != kNone) {
      const Node& info = engine->Nodes()[node];
      ForwardScan<Items>::EmitMismatch(emit, info, engine->count, held);
      lexer.mPatternIndex = 0;
      from = info.failLength;
    } else if (++lexer.mPatternIndex == lexer.mPatterns.Count()) {
      // The plain pass: every pattern has failed at this start position.
      emit.Chars(held, 1);
      lexer.mPatternIndex = 0;
      from = 1;
    }
    lexer.mMatched = 0;
    cursor.held = reinterpret_cast<const char*>(held) + from;
    cursor.heldLength = matched - from;
  }
  GoIdle(lexer);
  cursor.more = false;
  return emit.Count();
}

// ---- SimpLex ---------------------------------------------------------------------

SimpLex::SimpLex() : mPatterns(16), mPatternIndex(0), mMatched(0), mEngine(nullptr) { SimpLex::Reset(); }

// Delegating: once SimpLex() has run the object is complete, so a failure in
// this body runs the destructor, which deletes what was copied so far.
SimpLex::SimpLex(const SimpLex& other) : SimpLex() {
  const unsigned int count = other.mPatterns.Count();
  // The source's engine when it is current; otherwise the first Input or
  // Flush builds one.
  if (other.mEngine != nullptr && other.mEngine->count == count) mEngine = new Engine(*other.mEngine);
  for (unsigned int i = 0; i < count; ++i) {
    std::unique_ptr<Pattern> copy(new Pattern(*RecordAt(other.mPatterns, i)));
    if (mPatterns.Append(copy.get())) static_cast<void>(copy.release());  // the list owns it now
  }
  mPatternIndex = other.mPatternIndex;
  mMatched = other.mMatched;
}

SimpLex::~SimpLex() {
  const unsigned int count = mPatterns.Count();
  for (unsigned int i = 0; i < count; ++i) delete static_cast<Pattern*>(mPatterns.Get(i));
  mPatterns.Clear();
  Engine::Retire(mEngine);
}

SimpLex& SimpLex::operator=(const SimpLex& other) {
  if (&other == this) return *this;
  const unsigned int count = other.mPatterns.Count();
  // A copy of the source's engine when it is current, made first so that a
  // failure here leaves this lexer as it was. It is installed only once
  // every record is copied: an engine never describes another list.
  std::unique_ptr<Engine> engine;
  if (other.mEngine != nullptr && other.mEngine->count == count) engine.reset(new Engine(*other.mEngine));

  const unsigned int own = mPatterns.Count();
  for (unsigned int i = 0; i < own; ++i) delete static_cast<Pattern*>(mPatterns.Get(i));
  mPatterns.Clear();
  // Kept, describing no list: an outer call that holds it sees the change.
  if (mEngine != nullptr) mEngine->Invalidate();
  Engine::GoIdle(*this);

  // A failure from here on leaves this lexer idle with the records copied so
  // far and no engine for them: the next Input or Flush builds one.
  for (unsigned int i = 0; i < count; ++i) {
    std::unique_ptr<Pattern> copy(new Pattern(*RecordAt(other.mPatterns, i)));
    if (mPatterns.Append(copy.get())) static_cast<void>(copy.release());  // the list owns it now
  }
  if (engine) {
    // Numbered past the one it replaces, which an outer call may hold.
    engine->generation = (mEngine != nullptr ? mEngine->generation : 0) + 1;
    Engine::Retire(mEngine);
    mEngine = engine.release();
  }
  mPatternIndex = other.mPatternIndex;
  mMatched = other.mMatched;
  return *this;
}

void SimpLex::AddPattern(const KXString& pattern, int token) {
  const unsigned int length = pattern.Length();
  if (length == 0) return;
  const unsigned int count = mPatterns.Count();
  // A lexer without an engine yet gets one that knows its empty list to be
  // in order, so that a constructor's registrations each take a binary
  // search.
  std::unique_ptr<Engine> known;
  if (mEngine == nullptr && count == 0) known.reset(new Engine(Engine::InOrder{0}, 1));
  const bool ordered = known || (mEngine != nullptr && mEngine->ordered == count);
  // The first record whose text is not longer: the walk's answer on any
  // list, and the binary search's on a list in length order.
  unsigned int position = 0;
  if (ordered) {
    const auto longer = [length](const void* record) {
      return length < static_cast<const Pattern*>(record)->mText.Length();
    };
    position = static_cast<unsigned int>(std::partition_point(mPatterns.begin(), mPatterns.end(), longer) -
                                         mPatterns.begin());
  } else {
    while (position < count && length < RecordAt(mPatterns, position)->mText.Length()) ++position;
  }

  // Everything that can fail happens before the list changes. The engine is
  // outdated, not rebuilt: the next Input or Flush builds it again, once for
  // any number of patterns added.
  std::unique_ptr<Pattern> record(new Pattern{pattern, token});
  if (!mPatterns.Insert(position, record.get())) return;
  static_cast<void>(record.release());  // the list owns it now
  if (known) mEngine = known.release();
  Engine::NoteAdded(mEngine, ordered, count + 1);

  // Keep a pending match on its own record: the pattern it names moved up.
  // An index that names no record keeps naming none (it stops at 2^32 - 1
  // rather than wrap round to 0).
  if (mMatched > 0 && position <= mPatternIndex && mPatternIndex != kNoIndex) ++mPatternIndex;
}

namespace {

// The new records of a batch in the order that one AddPattern each leaves
// them among themselves: by decreasing length, among equal lengths the later
// first. Empty texts are left out. (A sort on both keys, which allocates
// nothing, in place of a stable sort of the batch reversed, whose buffer
// would hide an allocation failure.)
std::vector<std::unique_ptr<SimpLex::Pattern>> BatchInListOrder(const SimpLex::Pattern* records,
                                                                std::size_t count) {
  std::vector<std::pair<unsigned int, std::size_t>> byLength;  // length, index in the batch
  byLength.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned int length = records[i].mText.Length();
    if (length != 0) byLength.emplace_back(length, i);
  }
  std::sort(byLength.begin(), byLength.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  std::vector<std::unique_ptr<SimpLex::Pattern>> made;
  made.reserve(byLength.size());
  for (const auto& entry : byLength) made.emplace_back(new SimpLex::Pattern(records[entry.second]));
  return made;
}

}  // namespace

// One AddPattern puts a record before the first record whose text is not
// longer than its own, which is the first record that is shorter than or as
// long as every record before it: a start of a run of the list's prefix
// minima. So the batch, in its own list order, merges with the list at those
// starts, whatever order a derived class left the list in.
void SimpLex::AddPatterns(const Pattern* records, std::size_t count) {
  if (records == nullptr) return;
  std::vector<std::unique_ptr<Pattern>> made = BatchInListOrder(records, count);
  if (made.empty()) return;
  const unsigned int own = mPatterns.Count();
  if (made.size() >= std::size_t{0xFFFFFFFFu} - own) {
    // More records than a 32-bit count holds: as many as fit, one by one.
    made.clear();
    for (std::size_t i = 0; i < count; ++i) AddPattern(records[i].mText, records[i].mToken);
    return;
  }

  // Known in length order before, the list is so after: the merge keeps it.
  std::unique_ptr<Engine> known;
  if (mEngine == nullptr && own == 0) known.reset(new Engine(Engine::InOrder{0}, 1));
  const bool ordered = known || (mEngine != nullptr && mEngine->ordered == own);

  std::vector<void*> merged;
  merged.reserve(own + made.size());
  std::size_t next = 0;           // the first new record not yet placed
  std::size_t beforePending = 0;  // new records placed before the record at mPatternIndex
  unsigned long long shortest = ~0ull;
  for (unsigned int i = 0; i < own; ++i) {
    const unsigned int length = RecordAt(mPatterns, i)->mText.Length();
    if (length < shortest) {
      shortest = length;
      while (next < made.size() && made[next]->mText.Length() >= length) merged.push_back(made[next++].get());
    }
    if (i == mPatternIndex) beforePending = next;
    merged.push_back(mPatterns.Get(i));
  }
  while (next < made.size()) merged.push_back(made[next++].get());
  if (mPatternIndex >= own) beforePending = made.size();

  // One growth of the block for the whole batch, the last step that can
  // fail: the appends below then stay within it.
  const unsigned int total = own + static_cast<unsigned int>(made.size());
  if (!mPatterns.Set(total - 1, mPatterns.Get(total - 1))) return;
  while (mPatterns.Count() < total) mPatterns.Append(nullptr);
  std::copy(merged.begin(), merged.end(), mPatterns.begin());
  for (std::unique_ptr<Pattern>& record : made)
    static_cast<void>(record.release());  // the list owns them now
  if (known) mEngine = known.release();
  Engine::NoteAdded(mEngine, ordered, total);

  // Keep a pending match on its own record, as each AddPattern would: an
  // index that names no record moves up to 2^32 - 1 at most.
  if (mMatched > 0)
    mPatternIndex = static_cast<unsigned int>(std::min<unsigned long long>(
        kNoIndex, static_cast<unsigned long long>(mPatternIndex) + beforePending));
}

void SimpLex::Input(char ch) {
  const unsigned int count = mPatterns.Count();
  if (count == 0) {
    if (TEVRIN_UNLIKELY(mEngine != nullptr)) Engine::NoteCount(*this);
    Output(ch);
    return;
  }
  Engine::CheckUnchanged(*this);
  Engine* engine = mEngine;
  if (engine == nullptr || engine->count != count) {
    engine = Engine::ForList(*this);  // the patterns changed since the last build, or are out of order
    if (engine == nullptr) {
      Engine::OutputForwardScan::FeedOne(*this, ch);
      return;
    }
  }
  // The common steps inline: one transition from idle or from a pending
  // node, and mismatches whose re-lexing ends where this character goes on.
  // Everything else takes the scan.
  const unsigned int index = mPatternIndex;
  const unsigned int matched = mMatched;
  const std::uint8_t byteClass = engine->ClassOf()[static_cast<unsigned char>(ch)];
  const Engine::Slot* const slots = engine->Slots().data();
  std::uint32_t node = Engine::kRoot;
  std::int32_t base = 0;
  if (matched == 0) {
    if (index != 0 && index < count) {
      Engine::OutputForwardScan::FeedOne(*this, ch);  // a start part-way down the list
      return;
    }
  } else if (index == engine->scratch.remembered.index && matched == engine->scratch.remembered.matched) {
    node = engine->scratch.remembered.node;
    base = engine->scratch.remembered.base;
  } else if (index < count && matched < engine->Length(index)) {
    node = engine->Canonical(index, matched);
    if (node == Engine::kNone) {
      Engine::OutputForwardScan::FeedOne(*this, ch);
      return;
    }
    base = slots[node].base;
  }
  // Any other state counts as idle.
  const std::uint32_t depth = node == Engine::kRoot ? 0 : matched;
  const auto [next, slot] = Engine::Follow(slots, base, byteClass);
  if (slot.check == node) {
    if (slot.base >= 0) {
      mPatternIndex = engine->FirstOf()[next];
      mMatched = depth + 1;
      engine->Remember(mPatternIndex, depth + 1, next, slot.base);
      return;
    }
    mPatternIndex = static_cast<unsigned int>(~slot.base);
    mMatched = depth + 1;
    Output(RecordAt(mPatterns, mPatternIndex)->mToken);
    Engine::GoIdle(*this);
    // The list as the override left it (mEngine is never null again once
    // set): read through the members, so that nothing of this call is kept
    // across the output for it.
    if (TEVRIN_UNLIKELY(mEngine->count != mPatterns.Count())) Engine::NoteCount(*this);
    return;
  }
  if (node == Engine::kRoot) {
    mPatternIndex = count;
    mMatched = 0;
    Output(ch);
    Engine::GoIdle(*this);
    if (TEVRIN_UNLIKELY(mEngine->count != mPatterns.Count())) Engine::NoteCount(*this);
    return;
  }
  Engine::OutputForwardScan::Mismatch(*this, engine, node, index, matched, ch);
}

void SimpLex::Input(const char* text, std::size_t length) {
  if (text == nullptr) return;
  Engine::OutputForwardScan::Feed(*this, text, length);
}

std::size_t SimpLex::ScanBatch(const char* text, std::size_t length, ScanCursor& cursor, ScanItem* items) {
  return Engine::ScanItems(*this, text, length, cursor, items);
}

std::size_t SimpLex::FinishBatch(ScanCursor& cursor, ScanItem* items) {
  return Engine::FinishItems(*this, cursor, items);
}

void SimpLex::PatternsChanged() {
  if (mEngine != nullptr) mEngine->Invalidate();
}

void SimpLex::Reset() {
  mPatternIndex = 0;
  mMatched = 0;
}

void SimpLex::Flush() {
  Engine::NoteCount(*this);
  Engine::CheckUnchangedAtEnd(*this);
  // Each round settles what a pass over the pattern being matched gives: the
  // held characters fed in again from the next pattern on. A shorter partial
  // match that this leaves is settled by the next round.
  while (IsPartialMatch(mPatterns, mPatternIndex, mMatched)) {
    const std::uint32_t index = mPatternIndex;
    const std::uint32_t matched = mMatched;
    const KXString held(RecordAt(mPatterns, index)->mText);  // an Output override may free the record
    const char* const text = held.Access();
    Engine* const engine = Engine::ForList(*this);
    if (engine != nullptr && matched < engine->Length(index)) {
      const std::uint32_t node = engine->Canonical(index, matched);
      if (node != Engine::kNone) {
        Engine::OutputForwardScan::Settle(*this, engine, node, text, matched);
        continue;
      }
    }
    // The plain pass: the pattern can no longer complete; the next one is
    // tried on the held characters.
    mMatched = 0;
    std::size_t from = 0;
    if (++mPatternIndex == mPatterns.Count()) {
      Output(text[0]);
      // Both numbers: an Output override may have left a partial match.
      Engine::GoIdle(*this);
      Engine::NoteCount(*this);
      from = 1;
    }
    Engine::OutputForwardScan::Feed(*this, text + from, matched - from);
  }
  // Already idle unless an Output override called back in or a derived class
  // wrote a state that is no partial match.
  SimpLex::Reset();
}
