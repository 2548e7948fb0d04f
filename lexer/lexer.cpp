// SimpLex: longest-first matching of fixed patterns over a character stream.
#include "tevrin/lexer.h"

#include <algorithm>  // std::copy, std::max, std::partition_point, std::sort
#include <memory>     // std::unique_ptr, so that a failed step frees what it made
#include <optional>   // std::optional, a held text kept without a default KXString's allocation
#include <utility>    // std::pair
#include <vector>

#include "engine.h"

using Tevrin33::KXString;

namespace {

const SimpLex::Pattern* RecordAt(const CVArray& patterns, unsigned int index) {
  return static_cast<const SimpLex::Pattern*>(patterns.Get(index));
}

// Whether `ch` is the character of `text` at `at`, `at` less than its length.
// NUL never is: a text with NUL inside can be matched up to the NUL only.
bool Continues(const KXString& text, unsigned int at, unsigned char ch) {
  return ch != 0 && static_cast<unsigned char>(text[at]) == ch;
}

// Whether (index, matched) is a partial match of one of `patterns`.
bool IsPartialMatch(const CVArray& patterns, unsigned int index, unsigned int matched) {
  return matched > 0 && index < patterns.Count() && matched < RecordAt(patterns, index)->mText.Length();
}

}  // namespace

// ---- Working through the characters of one call ---------------------------------

// The characters a call works through, by position: first the held ones (a
// prefix of a record's text, kept alive by the caller), then the given ones.
// Positions move back when held characters are lexed again, but never before
// the current start position.
struct Text {
  const char* held;
  std::size_t heldLength;
  const char* given;
  std::size_t givenLength;

  std::size_t Size() const { return heldLength + givenLength; }
  unsigned char At(std::size_t at) const {
    return static_cast<unsigned char>(at < heldLength ? held[at] : given[at - heldLength]);
  }
};

// One Input or one settling step of Flush. It runs on the engine from every
// state that input alone reaches from idle, and by the plain procedure (each
// pattern in list order, the held characters given back on a mismatch) from
// any other, until an output leaves it idle with an engine that describes the
// list. After every output it checks that no inner call replaced the engine;
// if one did, it goes on from idle with what is there. The lexer's members
// are written only before an output and at the end: in between the state
// lives in the scan, and whatever an Output override left in the members is
// overwritten, as the output's own state change would.
class SimpLex::Engine::Scan {
 public:
  Scan(SimpLex& lexer, const Text& text, std::size_t frontier)
      : mLexer(lexer), mText(text), mFrontier(frontier) {}

  void StartEngine(const Engine* engine, std::uint32_t node, std::size_t start, std::size_t position) {
    mUseEngine = true;
    mEngine = engine;
    mGeneration = engine->generation;
    mCount = engine->count;
    mNode = node;
    mStart = start;
    mPos = position;
  }
  void StartPlain(std::uint32_t index, std::uint32_t matched, std::size_t position) {
    mUseEngine = false;
    mIndex = index;
    mMatched = matched;
    mPos = position;
  }

  // Works through the text; returns the position where it stopped: the end,
  // or the start of a character's call that found the pattern list empty
  // (an Output override emptied it), which the caller feeds as such a call.
  std::size_t Run() {
    for (;;) {
      Step step;
      if (!mUseEngine)
        step = RunPlain();
      else if (mStart >= mText.heldLength)
        step = RunGiven();
      else
        step = RunEngine();
      if (step == Step::kDone) return mText.Size();
      if (step == Step::kNoPatterns) return mPos;
    }
  }

  // Feeds `length` characters as that many Input(char) calls would.
  static void Feed(SimpLex& lexer, const char* text, std::size_t length) {
    std::size_t at = 0;
    while (at < length) {
      if (lexer.mPatterns.Count() == 0) {
        lexer.Output(text[at++]);
        continue;
      }
      at += Calls(lexer, text + at, length - at);
    }
  }

  // Input(ch) at the pending `node` for (index, matched), where `ch`
  // continues no pattern. The mismatches whose re-lexing uses all the held
  // characters are followed here; a re-lexing that must read held
  // characters again, or an engine replaced by an output, goes to a scan.
  // Only the fields it needs are read from each node, before the output
  // (which may free the engine), so that the usual step stays short.
  [[gnu::noinline]] static void Mismatch(SimpLex& lexer, const Engine* engine, std::uint32_t node,
                                         std::uint32_t index, std::uint32_t matched, char ch) {
    const KXString held(RecordAt(lexer.mPatterns, index)->mText);  // an Output override may free the record
    if (matched >= held.Length()) {
      // The record's text is no longer the one the engine knew (a change
      // that was not announced): the state is no partial match of it.
      FeedOne(lexer, ch);
      return;
    }
    const Slot* const slots = engine->slots.data();
    const Node* const nodes = engine->nodes.data();
    const std::uint32_t count = engine->count;
    const std::uint64_t generation = engine->generation;
    const std::uint8_t byteClass = engine->classOf[static_cast<unsigned char>(ch)];
    std::uint32_t start = 0;
    for (;;) {
      const Node& info = nodes[node];
      const std::uint32_t failLength = info.failLength;
      const std::uint32_t jump = info.jump;
      const std::uint32_t jumpDepth = info.jumpDepth;
      const std::int32_t jumpBase = info.jumpBase;
      EmitMismatch(lexer, info, count);
      start += failLength;
      const bool outdated = Outdated(lexer, engine, generation, count);
      if (outdated || start + jumpDepth != matched) {
        Rescan(lexer, outdated ? nullptr : engine, held, matched, ch, jump, start, start + jumpDepth);
        return;
      }
      // At `jump` with only `ch` left, as Input(char) was.
      node = jump;
      const std::uint32_t next = static_cast<std::uint32_t>(jumpBase) + byteClass;
      const Slot slot = slots[next];
      if (slot.check == node) {
        if (slot.base >= 0) {
          lexer.mPatternIndex = nodes[next].first;
          lexer.mMatched = jumpDepth + 1;
          engine->Remember(lexer.mPatternIndex, jumpDepth + 1, next, slot.base);
          return;
        }
        EmitToken(lexer, static_cast<std::uint32_t>(~slot.base), jumpDepth + 1);
      } else if (node == kRoot) {
        EmitChar(lexer, count, static_cast<unsigned char>(ch));
      } else {
        continue;
      }
      lexer.mPatternIndex = 0;
      lexer.mMatched = 0;
      return;
    }
  }
  // Mismatch's rarer ends, with the held characters then `ch`: after an
  // output that left `engine` (null) outdated, idle at `start`; otherwise on
  // `engine` at `node`, its start position `start` and next one `position`.
  [[gnu::noinline]] static void Rescan(SimpLex& lexer, const Engine* engine, const KXString& held,
                                       std::uint32_t matched, char ch, std::uint32_t node, std::size_t start,
                                       std::size_t position) {
    const Text text{held.Access(), matched, &ch, 1};
    Scan scan(lexer, text, std::size_t{matched} + 1);
    if (engine == nullptr)
      scan.Resume(start);
    else
      scan.StartEngine(engine, node, start, position);
    scan.Run();
  }
  // Input(ch) from any state.
  [[gnu::noinline]] static void FeedOne(SimpLex& lexer, char ch) { Feed(lexer, &ch, 1); }

  // Settles the pending state at `node` as Flush's passes would, up to the
  // end of the held text: the output that the first mismatch there makes,
  // then the rest lexed again from idle. The held characters up to the one
  // whose Input call made that output in the passes are lexed in that call,
  // the rest in calls of their own (which an override sees when an output
  // empties the pattern list).
  static void Settle(SimpLex& lexer, const Engine* engine, std::uint32_t node, const char* held,
                     std::uint32_t matched) {
    const Node info = engine->nodes[node];
    const std::uint64_t generation = engine->generation;
    const std::uint32_t count = engine->count;
    const std::size_t call = FlushCall(engine, node, info);
    EmitMismatch(lexer, info, count);
    lexer.mPatternIndex = 0;
    lexer.mMatched = 0;
    Scan scan(lexer, Text{nullptr, 0, held, matched}, call);
    if (Outdated(lexer, engine, generation, count)) {
      scan.Resume(info.failLength);
    } else {
      const std::size_t position = info.failLength + info.jumpDepth;
      scan.StartEngine(engine, info.jump, info.failLength, position);
    }
    const std::size_t stop = scan.Run();
    Feed(lexer, held + stop, matched - stop);
  }
  // How many held characters Flush's passes have fed, each in an Input call
  // of its own, when the first mismatch at pending `node` makes its output.
  // The last pass starts after the last record that the held text is a
  // proper prefix of (its index is the node's lastThrough); every record
  // after that one and before the one that completes is longer than the
  // output, and one that shares d characters with the held text fails in
  // the call of character d + 1. So the call is the output's length or, past
  // it, one more than the depth of the deepest node on the path that such a
  // record passes through: the deepest whose lastThrough is larger.
  static std::size_t FlushCall(const Engine* engine, std::uint32_t node, const Node& info) {
    const std::uint32_t last = engine->lastThrough[node];
    for (std::uint32_t up = engine->slots[node].check; up != kRoot; up = engine->slots[up].check) {
      const std::uint32_t depth = engine->nodes[up].depth;
      if (depth < info.failLength) break;
      if (engine->lastThrough[up] > last) return std::size_t{depth} + 1;
    }
    return info.failLength;
  }

 private:
  enum class Step { kDone, kSwitched, kNoPatterns };

  // Calls from the current state through as many of the `length` given
  // characters as the pattern list lasts (at least one); returns how many.
  // Requires: the lexer has patterns.
  static std::size_t Calls(SimpLex& lexer, const char* given, std::size_t length) {
    const std::uint32_t count = lexer.mPatterns.Count();
    std::uint32_t index = lexer.mPatternIndex;
    std::uint32_t matched = lexer.mMatched;
    // Only a partial match, or a start position part-way down the list (Flush
    // feeding characters back), is carried on; anything else (left by an
    // Output override calling back in) starts afresh.
    if (matched == 0 ? index >= count : !IsPartialMatch(lexer.mPatterns, index, matched)) {
      index = 0;
      matched = 0;
    }
    std::optional<KXString> held;  // an Output override may free the record, not its text
    Text text{nullptr, 0, given, length};
    if (matched != 0) {
      held.emplace(RecordAt(lexer.mPatterns, index)->mText);
      text.held = held->Access();
      text.heldLength = matched;
    }
    Scan scan(lexer, text, std::size_t{matched} + 1);
    const Engine* engine = ForList(lexer);
    std::uint32_t node = kNone;
    if (engine != nullptr) {
      if (matched == 0)
        node = index == 0 ? kRoot : kNone;
      else if (matched < engine->Length(index))
        node = engine->Canonical(index, matched);
    }
    if (node != kNone)
      scan.StartEngine(engine, node, 0, matched);
    else
      scan.StartPlain(index, matched, matched);
    return scan.Run() - matched;
  }

  static void EmitToken(SimpLex& lexer, std::uint32_t record, std::uint32_t length) {
    lexer.mPatternIndex = record;
    lexer.mMatched = length;
    lexer.Output(RecordAt(lexer.mPatterns, record)->mToken);
  }
  static void EmitChar(SimpLex& lexer, std::uint32_t count, unsigned char ch) {
    lexer.mPatternIndex = count;
    lexer.mMatched = 0;
    lexer.Output(static_cast<char>(ch));
  }
  // The output of a mismatch at a pending node: the record that completes
  // there, or the first held character. Reads the node before the output,
  // which may free the engine.
  static void EmitMismatch(SimpLex& lexer, const Node& info, std::uint32_t count) {
    if (info.failRecord != kNone)
      EmitToken(lexer, info.failRecord, info.failLength);
    else
      EmitChar(lexer, count, info.lead);
  }

  // Whether, after an output, `engine` (numbered `generation`, built for
  // `count` records) no longer serves the lexer: an inner call replaced it,
  // or the list was changed without it. One branch for the usual answer: the
  // lexer's own fields are always readable, the engine's generation only
  // while the lexer still points at it (it may have been freed otherwise).
  static bool Outdated(const SimpLex& lexer, const Engine* engine, std::uint64_t generation,
                       std::uint32_t count) {
    CheckUnchanged(lexer);
    const bool same = (lexer.mEngine == engine) & (lexer.mPatterns.Count() == count);
    return !same || engine->generation != generation;
  }
  bool Stale() const { return Outdated(mLexer, mEngine, mGeneration, mCount); }
  // Idle at `position` after an output: on the lexer's engine when it
  // describes the list, else by the plain procedure.
  // An engine left stale by the output is built again here; should that
  // fail, the exception leaves the lexer idle.
  Step Resume(std::size_t position) {
    mStart = position;
    mPos = position;
    mIndex = 0;
    mMatched = 0;
    mUseEngine = false;
    mLexer.mPatternIndex = 0;
    mLexer.mMatched = 0;
    if (const Engine* engine = ForList(mLexer)) StartEngine(engine, kRoot, position, position);
    return Step::kSwitched;
  }
  void Reached(std::size_t position) { mFrontier = std::max(mFrontier, position); }
  // After an output that left the engine stale: every character before
  // `reached` has been read, and the scan goes on from idle at `resume`.
  Step Replaced(std::size_t reached, std::size_t resume) {
    Reached(reached);
    return Resume(resume);
  }

  void WriteEngineState(std::uint32_t node, std::size_t matched) {
    if (node == kRoot) {
      mLexer.mPatternIndex = 0;
      mLexer.mMatched = 0;
    } else {
      mLexer.mPatternIndex = mEngine->nodes[node].first;
      mLexer.mMatched = static_cast<unsigned int>(matched);
      mEngine->Remember(mLexer.mPatternIndex, mLexer.mMatched, node, mEngine->slots[node].base);
    }
  }

  // The engine over any positions, while the start position is among the
  // held characters.
  Step RunEngine() {
    const Slot* const slots = mEngine->slots.data();
    const Node* const nodes = mEngine->nodes.data();
    const std::uint8_t* const classOf = mEngine->classOf;
    const std::uint32_t count = mEngine->count;
    const std::size_t size = mText.Size();
    std::uint32_t node = mNode;
    std::size_t start = mStart;
    std::size_t pos = mPos;
    while (pos < size) {
      if (start >= mText.heldLength) {
        mNode = node;
        mStart = start;
        mPos = pos;
        return Step::kSwitched;
      }
      const std::uint32_t next = static_cast<std::uint32_t>(slots[node].base) + classOf[mText.At(pos)];
      const Slot slot = slots[next];
      if (slot.check == node) {
        ++pos;
        if (slot.base >= 0) {
          node = next;
          continue;
        }
        EmitToken(mLexer, static_cast<std::uint32_t>(~slot.base), static_cast<std::uint32_t>(pos - start));
        if (Stale()) return Replaced(pos, pos);
        start = pos;
        node = kRoot;
        continue;
      }
      Reached(pos + 1);
      const Node info = nodes[node];
      if (info.failRecord != kNone)
        EmitToken(mLexer, info.failRecord, info.failLength);
      else
        EmitChar(mLexer, count, node == kRoot ? mText.At(start) : info.lead);
      start += info.failLength;
      if (Stale()) return Resume(start);
      node = info.jump;
      pos = start + info.jumpDepth;
    }
    WriteEngineState(node, pos - start);
    mNode = node;
    mStart = start;
    mPos = pos;
    return Step::kDone;
  }

  // The engine once every position left is among the given characters: the
  // loop that runs many characters between outputs on locals alone, so that
  // nothing but the outputs and the check after each touches memory that an
  // Output override could change.
  Step RunGiven() {
    SimpLex& lexer = mLexer;
    const Engine* const engine = mEngine;
    const std::uint64_t generation = mGeneration;
    const std::uint32_t count = engine->count;
    const auto stale = [&] { return Outdated(lexer, engine, generation, count); };
    const Slot* const slots = engine->slots.data();
    const Node* const nodes = engine->nodes.data();
    const std::uint8_t* const classOf = engine->classOf;
    const unsigned char* const end = reinterpret_cast<const unsigned char*>(mText.given) + mText.givenLength;
    const unsigned char* p = GivenAt(mPos);
    const unsigned char* first = GivenAt(mStart);  // the start position
    const unsigned char* furthest = p;             // past every character a mismatch has read
    std::uint32_t node = mNode;

    for (;;) {
      if (node == kRoot) {
        // Idle: characters that begin no pattern pass straight through. The
        // root's children are at its base 0, so a byte's class is its slot.
        Slot slot;
        for (;;) {
          if (p == end) {
            Reached(PositionOf(furthest));
            WriteEngineState(kRoot, 0);
            mNode = kRoot;
            mStart = mPos = PositionOf(p);
            return Step::kDone;
          }
          slot = slots[classOf[*p]];
          if (slot.check == kRoot) break;
          EmitChar(lexer, count, *p);
          ++p;
          if (stale()) return Replaced(PositionOf(std::max(furthest, p)), PositionOf(p));
        }
        first = p;
        node = classOf[*p];
        ++p;
        if (slot.base < 0) {
          EmitToken(lexer, static_cast<std::uint32_t>(~slot.base), 1);
          if (stale()) return Replaced(PositionOf(std::max(furthest, p)), PositionOf(p));
          node = kRoot;
          continue;
        }
      }
      // Pending at `node`, which has children.
      std::int32_t base = slots[node].base;
      bool mismatch = false;
      while (p != end) {
        const std::uint32_t next = static_cast<std::uint32_t>(base) + classOf[*p];
        const Slot slot = slots[next];
        if (slot.check != node) {
          mismatch = true;
          break;
        }
        ++p;
        if (slot.base < 0) {
          EmitToken(lexer, static_cast<std::uint32_t>(~slot.base), static_cast<std::uint32_t>(p - first));
          if (stale()) return Replaced(PositionOf(std::max(furthest, p)), PositionOf(p));
          node = kRoot;
          break;
        }
        node = next;
        base = slot.base;
      }
      if (node == kRoot) continue;
      if (!mismatch) {
        Reached(PositionOf(furthest));
        WriteEngineState(node, static_cast<std::size_t>(p - first));
        mNode = node;
        mStart = PositionOf(first);
        mPos = PositionOf(p);
        return Step::kDone;
      }
      furthest = std::max(furthest, p + 1);
      const Node& info = nodes[node];
      const std::uint32_t failLength = info.failLength;  // read before the output: it may free the engine
      const std::uint32_t jump = info.jump;
      const std::uint32_t jumpDepth = info.jumpDepth;
      EmitMismatch(lexer, info, count);
      first += failLength;
      if (stale()) return Replaced(PositionOf(furthest), PositionOf(first));
      node = jump;
      p = first + jumpDepth;
    }
  }
  const unsigned char* GivenAt(std::size_t position) const {
    return reinterpret_cast<const unsigned char*>(mText.given) + (position - mText.heldLength);
  }
  std::size_t PositionOf(const unsigned char* at) const {
    return mText.heldLength +
           static_cast<std::size_t>(at - reinterpret_cast<const unsigned char*>(mText.given));
  }

  // The plain procedure: the patterns in list order from mIndex, mMatched
  // characters matched, the held characters given back on a mismatch.
  Step RunPlain() {
    const std::size_t size = mText.Size();
    while (mPos < size) {
      if (mPos == mFrontier) {
        // The next character's own call: with no patterns it passes through
        // without a state change, which the caller does.
        if (mLexer.mPatterns.Count() == 0) {
          mLexer.mPatternIndex = 0;
          mLexer.mMatched = 0;
          return Step::kNoPatterns;
        }
        ++mFrontier;
      }
      const unsigned char top = mText.At(mPos);
      const std::uint32_t count = mLexer.mPatterns.Count();
      if (mMatched == 0) {
        // Patterns that begin with another character fail here giving back
        // nothing; NUL begins none.
        while (mIndex < count && !Continues(RecordAt(mLexer.mPatterns, mIndex)->mText, 0, top)) ++mIndex;
        if (mIndex == count) {
          EmitChar(mLexer, count, top);
          ++mPos;
          if (AfterPlainOutput()) return Step::kSwitched;
          continue;
        }
      }
      const Pattern* const record = RecordAt(mLexer.mPatterns, mIndex);
      if (Continues(record->mText, mMatched, top)) {
        ++mPos;
        if (++mMatched == record->mText.Length()) {
          EmitToken(mLexer, mIndex, mMatched);
          if (AfterPlainOutput()) return Step::kSwitched;
        }
        continue;
      }
      // The pattern fails at this start position: its held characters are
      // lexed again, from the next pattern on.
      mPos -= mMatched;
      mMatched = 0;
      if (++mIndex == count) {
        EmitChar(mLexer, count, mText.At(mPos));
        ++mPos;
        if (AfterPlainOutput()) return Step::kSwitched;
      }
    }
    mLexer.mPatternIndex = mIndex;
    mLexer.mMatched = mMatched;
    return Step::kDone;
  }
  // After an output: idle; true when it goes on with the engine.
  bool AfterPlainOutput() {
    Resume(mPos);
    return mUseEngine;
  }

  SimpLex& mLexer;
  const Text mText;
  std::size_t mFrontier;  // the first position whose character's call has not begun

  bool mUseEngine = false;
  // On the engine: the node, the start position and the next position.
  const Engine* mEngine = nullptr;
  std::uint64_t mGeneration = 0;
  std::uint32_t mCount = 0;
  std::uint32_t mNode = kRoot;
  std::size_t mStart = 0;
  std::size_t mPos = 0;
  // By the plain procedure: the state (mStart is then mPos - mMatched).
  std::uint32_t mIndex = 0;
  std::uint32_t mMatched = 0;
};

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
    if (mPatterns.Append(copy.get())) copy.release();
  }
  mPatternIndex = other.mPatternIndex;
  mMatched = other.mMatched;
}

SimpLex::~SimpLex() {
  const unsigned int count = mPatterns.Count();
  for (unsigned int i = 0; i < count; ++i) delete static_cast<Pattern*>(mPatterns.Get(i));
  mPatterns.Clear();
  delete mEngine;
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
  mPatternIndex = 0;
  mMatched = 0;

  // A failure from here on leaves this lexer idle with the records copied so
  // far and no engine for them: the next Input or Flush builds one.
  for (unsigned int i = 0; i < count; ++i) {
    std::unique_ptr<Pattern> copy(new Pattern(*RecordAt(other.mPatterns, i)));
    if (mPatterns.Append(copy.get())) copy.release();
  }
  if (engine) {
    // Numbered past the one it replaces, which an outer call may hold.
    engine->generation = (mEngine != nullptr ? mEngine->generation : 0) + 1;
    delete mEngine;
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
  // left as it is: the next Input or Flush sees that it describes fewer
  // records and builds it again, once for any number of patterns added.
  std::unique_ptr<Pattern> record(new Pattern{pattern, token});
  if (!mPatterns.Insert(position, record.get())) return;
  record.release();
  if (known) mEngine = known.release();
  if (ordered) mEngine->ordered = count + 1;

  // Keep a pending match on its own record: the pattern it names moved up.
  if (mMatched > 0 && position <= mPatternIndex) ++mPatternIndex;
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
  for (std::unique_ptr<Pattern>& record : made) record.release();
  if (known) mEngine = known.release();
  if (ordered) mEngine->ordered = total;

  // Keep a pending match on its own record, as each AddPattern would.
  if (mMatched > 0) mPatternIndex += static_cast<unsigned int>(beforePending);
}

void SimpLex::Input(char ch) {
  const unsigned int count = mPatterns.Count();
  if (count == 0) {
    Output(ch);
    return;
  }
  Engine::CheckUnchanged(*this);
  const Engine* engine = mEngine;
  if (engine == nullptr || engine->count != count) {
    engine = Engine::ForList(*this);  // the patterns changed since the last build, or are out of order
    if (engine == nullptr) {
      Engine::Scan::FeedOne(*this, ch);
      return;
    }
  }
  // The common steps inline: one transition from idle or from a pending
  // node, and mismatches whose re-lexing ends where this character goes on.
  // Everything else takes the scan.
  const unsigned int index = mPatternIndex;
  const unsigned int matched = mMatched;
  const std::uint8_t byteClass = engine->classOf[static_cast<unsigned char>(ch)];
  const Engine::Slot* const slots = engine->slots.data();
  std::uint32_t node = Engine::kRoot;
  std::int32_t base = 0;
  if (matched == 0) {
    if (index != 0 && index < count) {
      Engine::Scan::FeedOne(*this, ch);  // a start part-way down the list
      return;
    }
  } else if (index == engine->remembered.index && matched == engine->remembered.matched) {
    node = engine->remembered.node;
    base = engine->remembered.base;
  } else if (index < count && matched < engine->Length(index)) {
    node = engine->Canonical(index, matched);
    if (node == Engine::kNone) {
      Engine::Scan::FeedOne(*this, ch);
      return;
    }
    base = slots[node].base;
  }
  // Any other state counts as idle.
  const std::uint32_t depth = node == Engine::kRoot ? 0 : matched;
  const std::uint32_t next = static_cast<std::uint32_t>(base) + byteClass;
  const Engine::Slot slot = slots[next];
  if (slot.check == node) {
    if (slot.base >= 0) {
      mPatternIndex = engine->nodes[next].first;
      mMatched = depth + 1;
      engine->Remember(mPatternIndex, depth + 1, next, slot.base);
      return;
    }
    mPatternIndex = static_cast<unsigned int>(~slot.base);
    mMatched = depth + 1;
    Output(RecordAt(mPatterns, mPatternIndex)->mToken);
    mPatternIndex = 0;
    mMatched = 0;
    return;
  }
  if (node == Engine::kRoot) {
    mPatternIndex = count;
    mMatched = 0;
    Output(ch);
    mPatternIndex = 0;
    mMatched = 0;
    return;
  }
  Engine::Scan::Mismatch(*this, engine, node, index, matched, ch);
}

void SimpLex::Input(const char* text, std::size_t length) {
  if (text == nullptr) return;
  Engine::Scan::Feed(*this, text, length);
}

void SimpLex::PatternsChanged() {
  if (mEngine != nullptr) mEngine->Invalidate();
}

void SimpLex::Reset() {
  mPatternIndex = 0;
  mMatched = 0;
}

void SimpLex::Flush() {
  // Each round settles what a pass over the pattern being matched gives: the
  // held characters fed in again from the next pattern on. A shorter partial
  // match that this leaves is settled by the next round.
  while (IsPartialMatch(mPatterns, mPatternIndex, mMatched)) {
    const std::uint32_t index = mPatternIndex;
    const std::uint32_t matched = mMatched;
    const KXString held(RecordAt(mPatterns, index)->mText);  // an Output override may free the record
    const char* const text = held.Access();
    const Engine* const engine = Engine::ForList(*this);
    if (engine != nullptr && matched < engine->Length(index)) {
      const std::uint32_t node = engine->Canonical(index, matched);
      if (node != Engine::kNone) {
        Engine::Scan::Settle(*this, engine, node, text, matched);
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
      mPatternIndex = 0;
      mMatched = 0;
      from = 1;
    }
    Engine::Scan::Feed(*this, text + from, matched - from);
  }
  // Already idle unless an Output override called back in or a derived class
  // wrote a state that is no partial match.
  SimpLex::Reset();
}
