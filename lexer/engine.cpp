// SimpLex's matching engine: building it from a pattern list.
#include "engine.h"

#include <algorithm>  // std::max, std::min, std::sort
#include <cstdio>     // std::fprintf, the message of a change not announced
#include <cstdlib>    // std::abort
#include <cstring>    // std::memchr, std::memcmp
#include <numeric>    // std::iota
#include <stdexcept>  // std::length_error, a list beyond the engine's 32-bit numbers

namespace {

// How many leading characters of a text input can match: those before its
// first NUL.
std::uint32_t ReachOf(const unsigned char* text, std::uint32_t length) {
  if (length == 0) return 0;
  const void* nul = std::memchr(text, 0, length);
  return nul == nullptr ? length : static_cast<std::uint32_t>(static_cast<const unsigned char*>(nul) - text);
}

// The engine's numbers are 32 bits wide: a record's number (kept as ~number
// in a 32-bit signed base), a position among all the texts' characters, and
// a slot of the table (indexed from a signed base). A list beyond them is
// refused before anything is allocated, a table that would outgrow them as
// soon as it would.
constexpr std::uint64_t kMostRecords = 0x7FFFFFFF;
constexpr std::uint64_t kMostCharacters = 0xFFFFFFFF;
constexpr std::uint64_t kMostSlots = 0x7FFFFFFF;

void CheckListLimits(const CVArray& patterns) {
  const std::uint64_t count = patterns.Count();
  if (count > kMostRecords)
    throw std::length_error("SimpLex: more than 2^31 - 1 patterns, beyond what the matching engine numbers");
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i)
    total += static_cast<const SimpLex::Pattern*>(patterns.Get(static_cast<unsigned int>(i)))->mText.Length();
  if (total > kMostCharacters)
    throw std::length_error(
        "SimpLex: the patterns' texts add up to 2^32 characters or more, beyond what the matching engine "
        "indexes");
}

void CheckTableLimit(std::size_t slots) {
  if (slots > kMostSlots)
    throw std::length_error("SimpLex: the matching engine's table would need more than 2^31 - 1 slots");
}

// A node waiting to be laid out: its slot and depth, and the records whose
// texts pass through or end at it, as a range of the sorted order.
struct Pending {
  std::uint32_t slot;
  std::uint32_t depth;
  std::uint32_t begin;
  std::uint32_t end;
};

}  // namespace

SimpLex::Engine::Engine(const CVArray& patterns, std::uint64_t gen)
    : generation(gen), count(patterns.Count()), classOf() {
  CheckListLimits(patterns);
  std::vector<const unsigned char*> texts(count);
  std::vector<std::uint32_t> lengths(count);
  // How much of each text input can match: up to its first NUL, since NUL
  // never matches. A record whose text stops short of its length (or is
  // empty) completes nowhere: it only keeps the node it reaches pending.
  std::vector<std::uint32_t> reach(count);
  std::vector<std::uint8_t> completes(count);
  pathStart.assign(std::size_t{count} + 1, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Pattern* record = static_cast<const Pattern*>(patterns.Get(i));
    texts[i] = reinterpret_cast<const unsigned char*>(record->mText.Access());
    lengths[i] = record->mText.Length();
    reach[i] = ReachOf(texts[i], lengths[i]);
    completes[i] = reach[i] == lengths[i] && lengths[i] != 0;
    pathStart[i + 1] = pathStart[i] + lengths[i];
  }

  // Byte classes: the bytes that input can match in some pattern, numbered
  // from 1 in byte order; every other byte shares class 0, on which nothing
  // moves (NUL always among them).
  bool present[256] = {};
  for (std::uint32_t i = 0; i < count; ++i)
    for (std::uint32_t k = 0; k < reach[i]; ++k) present[texts[i][k]] = true;
  unsigned int classes = 1;
  std::uint8_t byteOf[256] = {};  // class -> byte
  for (unsigned int byte = 1; byte < 256; ++byte) {
    if (!present[byte]) continue;
    byteOf[classes] = static_cast<std::uint8_t>(byte);
    classOf[byte] = static_cast<std::uint8_t>(classes++);
  }

  // The records in byte order of what input can match of their texts: the
  // records below a node then form one range, those that stop at it first,
  // and its children's ranges follow in class order.
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t common = std::min(reach[a], reach[b]);
    const int order = common == 0 ? 0 : std::memcmp(texts[a], texts[b], common);
    if (order != 0) return order < 0;
    return reach[a] != reach[b] ? reach[a] < reach[b] : a < b;
  };
  std::vector<std::uint32_t> sorted(count);
  std::iota(sorted.begin(), sorted.end(), 0u);
  std::sort(sorted.begin(), sorted.end(), before);

  // The texts' classes, one after another in sorted order, so that the
  // scans below read memory in order rather than chase each record's text.
  std::vector<std::uint32_t> sortedStart(std::size_t{count} + 1, 0);
  for (std::uint32_t j = 0; j < count; ++j) sortedStart[j + 1] = sortedStart[j] + reach[sorted[j]];
  std::vector<std::uint8_t> sortedClasses(sortedStart[count]);
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::uint32_t i = sorted[j];
    for (std::uint32_t k = 0; k < reach[i]; ++k) sortedClasses[sortedStart[j] + k] = classOf[texts[i][k]];
  }
  // The trie's nodes: the root, and for each text the characters past its
  // common beginning with the text before it.
  std::size_t trieNodes = 1;
  for (std::uint32_t j = 0; j < count; ++j) {
    std::uint32_t common = 0;
    if (j > 0) {
      const std::uint32_t shorter =
          std::min(sortedStart[j] - sortedStart[j - 1], sortedStart[j + 1] - sortedStart[j]);
      while (common < shorter &&
             sortedClasses[sortedStart[j - 1] + common] == sortedClasses[sortedStart[j] + common])
        ++common;
    }
    trieNodes += sortedStart[j + 1] - sortedStart[j] - common;
  }

  // The layout, breadth first from the root in slot 0. A node with one
  // child puts it in the lowest free slot; a node with more tries the lowest
  // free slot for its first child and otherwise puts them all past the
  // highest slot taken, so that no search ever scans the crowded low slots.
  // The root goes first, so its children land at base 0 and a byte's class
  // is its slot from idle.
  const std::size_t expected = trieNodes + classes;
  CheckTableLimit(expected);
  slots.assign(expected, Slot{0, kNone});
  nodes.assign(expected, Node{kNone, 0, kNone, 1, kRoot, 0, 0, 0});
  lastThrough.assign(expected, 0);
  std::vector<std::uint32_t> ownOf(expected, kNone);  // the smallest record index ending at the node
  std::vector<Pending> order;                         // every node, parents before children
  order.reserve(expected);
  order.push_back(Pending{kRoot, 0, 0, count});
  const auto isFree = [this](std::size_t slot) { return slot >= slots.size() || slots[slot].check == kNone; };
  std::size_t lowFree = 1;  // every slot below it is taken (slot 0 is the root's)
  std::size_t highest = kRoot;
  std::size_t size = classes;
  std::vector<std::uint8_t> childClasses;
  std::vector<std::uint32_t> childBegins;
  for (std::size_t at = 0; at < order.size(); ++at) {
    const Pending node = order[at];
    std::uint32_t begin = node.begin;
    bool stopsOpen = false;     // a record stops here without completing: the node stays pending
    std::uint32_t through = 0;  // the largest index among the records longer than the node's depth
    for (; begin < node.end && sortedStart[begin + 1] - sortedStart[begin] == node.depth; ++begin) {
      if (completes[sorted[begin]] != 0) {
        ownOf[node.slot] = std::min(ownOf[node.slot], sorted[begin]);
      } else {
        stopsOpen = true;
        through = std::max(through, sorted[begin]);
      }
    }
    if (begin == node.end && !stopsOpen) {
      slots[node.slot].base = ~static_cast<std::int32_t>(ownOf[node.slot]);
      continue;
    }
    std::uint32_t first = kNone;
    for (std::uint32_t i = node.begin; i < node.end; ++i) first = std::min(first, sorted[i]);
    for (std::uint32_t i = begin; i < node.end; ++i) through = std::max(through, sorted[i]);
    lastThrough[node.slot] = through;
    childClasses.clear();
    childBegins.clear();
    for (std::uint32_t i = begin; i < node.end; ++i) {
      const std::uint8_t byteClass = sortedClasses[sortedStart[i] + node.depth];
      if (childClasses.empty() || childClasses.back() != byteClass) {
        childClasses.push_back(byteClass);
        childBegins.push_back(i);
      }
    }
    childBegins.push_back(node.end);
    if (childClasses.empty()) {
      // Pending without children: every character fails here. Base 0 finds
      // only the root's children, never one of this node.
      slots[node.slot].base = 0;
      nodes[node.slot].first = first;
      nodes[node.slot].depth = node.depth;
      continue;
    }

    while (!isFree(lowFree)) ++lowFree;
    const std::size_t lowest = childClasses[0];
    std::size_t slot = std::max(lowFree, lowest);
    while (!isFree(slot)) ++slot;
    std::size_t base = slot - lowest;
    for (std::size_t c = 1; c < childClasses.size(); ++c) {
      if (!isFree(base + childClasses[c])) {
        base = highest + 1 - std::min(highest + 1, lowest);
        break;
      }
    }
    size = std::max(size, base + classes);
    CheckTableLimit(size);
    if (size > slots.size()) {
      const std::size_t grown = std::max(size, 2 * slots.size());
      slots.resize(grown, Slot{0, kNone});
      nodes.resize(grown, Node{kNone, 0, kNone, 1, kRoot, 0, 0, 0});
      lastThrough.resize(grown, 0);
      ownOf.resize(grown, kNone);
    }
    slots[node.slot].base = static_cast<std::int32_t>(base);
    Node& info = nodes[node.slot];
    info.first = first;
    info.depth = node.depth;
    for (std::size_t c = 0; c < childClasses.size(); ++c) {
      const std::uint32_t child = static_cast<std::uint32_t>(base + childClasses[c]);
      highest = std::max<std::size_t>(highest, child);
      slots[child].check = node.slot;
      order.push_back(Pending{child, node.depth + 1, childBegins[c], childBegins[c + 1]});
    }
  }
  // Sized for the nodes; free slots between them may have grown the table.
  slots.resize(size);
  nodes.resize(size);
  lastThrough.resize(size);
  if (slots.capacity() > size + size / 16) {
    slots.shrink_to_fit();
    nodes.shrink_to_fit();
    lastThrough.shrink_to_fit();
  }

  // What a mismatch does, parents first. `accepting` is the deepest node on
  // the way to a node (itself included) where a text ends; `jumpFull` whether
  // re-lexing the rest of the held text reaches `jump` with all of it used.
  // A node's rest is its parent's rest and its own byte, unless a text ends
  // at the node or the parent is the root (the rest is empty).
  std::vector<std::uint32_t> accepting(size, kNone);
  std::vector<std::uint8_t> jumpFull(size, 1);
  for (std::size_t at = 1; at < order.size(); ++at) {
    const std::uint32_t slot = order[at].slot;
    if (slots[slot].base < 0) continue;  // no children: never pending
    const std::uint32_t parent = slots[slot].check;
    const std::uint8_t byteClass =
        static_cast<std::uint8_t>(slot - static_cast<std::uint32_t>(slots[parent].base));
    Node& info = nodes[slot];
    accepting[slot] = ownOf[slot] != kNone ? slot : accepting[parent];
    if (accepting[slot] != kNone) {
      info.failRecord = ownOf[accepting[slot]];
      info.failLength = nodes[accepting[slot]].depth;
    }
    info.lead = parent == kRoot ? byteOf[byteClass] : nodes[parent].lead;
    info.jump = kRoot;
    if (ownOf[slot] == kNone && parent != kRoot) {
      const Node& up = nodes[parent];
      info.jump = up.jump;
      jumpFull[slot] = 0;
      if (jumpFull[parent] != 0) {
        const std::uint32_t next = static_cast<std::uint32_t>(slots[up.jump].base) + byteClass;
        if (slots[next].check == up.jump && slots[next].base >= 0) {
          info.jump = next;
          jumpFull[slot] = 1;
        }
      }
    }
    info.jumpDepth = nodes[info.jump].depth;
    info.jumpBase = slots[info.jump].base;
  }

  ordered = count;  // the build's caller found the list in length order
  if (TEVRIN_LEXER_CHECKS_CHANGES) {
    built.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
      built[i] = Built{reinterpret_cast<const char*>(texts[i]), lengths[i]};
  }

  // The pending node of each (record, length) that names one.
  pathNodes.assign(pathStart[count], kNone);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t slot = kRoot;
    const std::uint32_t deepest = std::min(lengths[i] - (lengths[i] != 0), reach[i]);
    for (std::uint32_t k = 1; k <= deepest; ++k) {
      slot = static_cast<std::uint32_t>(slots[slot].base) + classOf[texts[i][k - 1]];
      if (nodes[slot].first == i) pathNodes[pathStart[i] + k] = slot;
    }
  }
}

SimpLex::Engine::Engine(OutOfOrder verdict, std::uint64_t gen)
    : generation(gen), count(kNone), outOfOrder(verdict.records), classOf() {}

SimpLex::Engine::Engine(InOrder known, std::uint64_t gen)
    : generation(gen), count(kNone), ordered(known.records), classOf() {}

const SimpLex::Engine* SimpLex::Engine::Rebuild(SimpLex& lexer) {
  const CVArray& patterns = lexer.mPatterns;
  const std::uint32_t count = patterns.Count();
  if (count == 0) return nullptr;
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
  delete lexer.mEngine;
  lexer.mEngine = engine;
  return ordered ? engine : nullptr;
}

void SimpLex::Engine::CheckRecords(const SimpLex& lexer) {
  const Engine* engine = lexer.mEngine;
  const std::uint32_t count = lexer.mPatterns.Count();
  if (engine == nullptr || engine->count != count || engine->built.size() != count) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Pattern* record = static_cast<const Pattern*>(lexer.mPatterns.Get(i));
    const Built& was = engine->built[i];
    if (record->mText.Access() == was.text && record->mText.Length() == was.length) continue;
    std::fprintf(stderr,
                 "SimpLex: record %u of mPatterns changed without PatternsChanged(), which a derived class "
                 "calls after changing the list other than by AddPattern\n",
                 static_cast<unsigned int>(i));
    std::abort();
  }
}
