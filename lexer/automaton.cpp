// SPDX-License-Identifier: MIT
// SimpLex's automaton: building its tables from a pattern list.
//
// The build is a sequence of steps, each a function named for what it
// computes: the texts and their byte classes, the texts in sorted order, the
// trie laid out as a double array, what each pending node does on a
// mismatch, the pending node of each (record, length), and the same trie
// layout over the reversed texts with its failure links for the buffer's
// backward pass.
#include "automaton.h"

#include <algorithm>  // std::max, std::min, std::sort
#include <cstring>    // std::memchr, std::memcmp
#include <numeric>    // std::iota
#include <stdexcept>  // std::length_error, a list beyond the automaton's 32-bit numbers

namespace TevrinDetail {

namespace {

// How many leading characters of a text input can match: those before its
// first NUL.
std::uint32_t ReachOf(const unsigned char* text, std::uint32_t length) {
  if (length == 0) return 0;
  const void* nul = std::memchr(text, 0, length);
  return nul == nullptr ? length : static_cast<std::uint32_t>(static_cast<const unsigned char*>(nul) - text);
}

// A list beyond the automaton's 32-bit numbers is refused before anything
// is allocated, a table that would outgrow them as soon as it would.
void CheckListLimits(const CVArray& patterns) {
  const std::uint64_t count = patterns.Count();
  if (count > Automaton::kMostRecords)
    throw std::length_error("SimpLex: more than 2^31 - 1 patterns, beyond what the matching engine numbers");
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i)
    total += static_cast<const SimpLex::Pattern*>(patterns.Get(static_cast<unsigned int>(i)))->mText.Length();
  if (total > Automaton::kMostCharacters)
    throw std::length_error(
        "SimpLex: the patterns' texts add up to 2^32 characters or more, beyond what the matching engine "
        "indexes");
}

void CheckTableLimit(std::size_t slots) {
  if (slots > Automaton::kMostSlots)
    throw std::length_error("SimpLex: the matching engine's table would need more than 2^31 - 1 slots");
}

}  // namespace

// The records' texts as the build reads them, with how much of each input
// can match: up to its first NUL, since NUL never matches. A record whose
// text stops short of its length (or is empty) completes nowhere: it only
// keeps the node it reaches pending.
struct Automaton::Texts {
  std::vector<const unsigned char*> chars;
  std::vector<std::uint32_t> lengths;
  std::vector<std::uint32_t> reach;
  std::vector<std::uint8_t> completes;
};

Automaton::Texts Automaton::ReadTexts(const CVArray& patterns) {
  const std::uint32_t count = patterns.Count();
  Texts texts;
  texts.chars.resize(count);
  texts.lengths.resize(count);
  texts.reach.resize(count);
  texts.completes.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const SimpLex::Pattern* record = static_cast<const SimpLex::Pattern*>(patterns.Get(i));
    texts.chars[i] = reinterpret_cast<const unsigned char*>(record->mText.Access());
    texts.lengths[i] = record->mText.Length();
    texts.reach[i] = ReachOf(texts.chars[i], texts.lengths[i]);
    texts.completes[i] = texts.reach[i] == texts.lengths[i] && texts.lengths[i] != 0;
  }
  return texts;
}

// The texts as strings of byte classes, in byte order of the texts (read
// forwards or backwards): the records below a trie node then form one range
// of that order, those that end at the node first, and its children's
// ranges follow in class order.
struct Automaton::Keys {
  std::vector<std::uint32_t> record;   // by rank: the record
  std::vector<std::uint8_t> complete;  // by rank: whether the record completes where its key ends
  std::vector<std::uint32_t> start;    // by rank: the first class; one more ends the last
  std::vector<std::uint8_t> classes;   // the keys one after another, so that the layout reads memory in order
  std::uint32_t Length(std::uint32_t rank) const { return start[rank + 1] - start[rank]; }
  std::uint8_t At(std::uint32_t rank, std::uint32_t k) const { return classes[start[rank] + k]; }
};

Automaton::Keys Automaton::SortedKeys(const Texts& texts, const std::uint8_t (&classOf)[256], bool reversed) {
  const std::uint32_t count = static_cast<std::uint32_t>(texts.chars.size());
  // Forwards every record's key is what input can match of its text;
  // backwards only the texts that complete count, each whole.
  const auto keyLength = [&](std::uint32_t i) { return reversed ? texts.lengths[i] : texts.reach[i]; };
  const auto byteAt = [&](std::uint32_t i, std::uint32_t k) {
    return reversed ? texts.chars[i][texts.lengths[i] - 1 - k] : texts.chars[i][k];
  };
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t shorter = std::min(keyLength(a), keyLength(b));
    if (!reversed) {
      const int order = shorter == 0 ? 0 : std::memcmp(texts.chars[a], texts.chars[b], shorter);
      if (order != 0) return order < 0;
    } else {
      for (std::uint32_t k = 0; k < shorter; ++k)
        if (byteAt(a, k) != byteAt(b, k)) return byteAt(a, k) < byteAt(b, k);
    }
    return keyLength(a) != keyLength(b) ? keyLength(a) < keyLength(b) : a < b;
  };
  Keys keys;
  for (std::uint32_t i = 0; i < count; ++i)
    if (!reversed || texts.completes[i] != 0) keys.record.push_back(i);
  std::sort(keys.record.begin(), keys.record.end(), before);
  const std::uint32_t ranks = static_cast<std::uint32_t>(keys.record.size());
  keys.start.assign(std::size_t{ranks} + 1, 0);
  keys.complete.resize(ranks);
  for (std::uint32_t j = 0; j < ranks; ++j) {
    keys.start[j + 1] = keys.start[j] + keyLength(keys.record[j]);
    keys.complete[j] = texts.completes[keys.record[j]];
  }
  keys.classes.resize(keys.start[ranks]);
  for (std::uint32_t j = 0; j < ranks; ++j) {
    const std::uint32_t i = keys.record[j];
    for (std::uint32_t k = 0; k < keyLength(i); ++k) keys.classes[keys.start[j] + k] = classOf[byteAt(i, k)];
  }
  return keys;
}

// The trie's nodes: the root, and for each key the classes past its common
// beginning with the key before it.
std::size_t Automaton::TrieNodes(const Keys& keys) {
  const std::uint32_t count = static_cast<std::uint32_t>(keys.record.size());
  std::size_t nodes = 1;
  for (std::uint32_t j = 0; j < count; ++j) {
    std::uint32_t common = 0;
    if (j > 0) {
      const std::uint32_t shorter = std::min(keys.Length(j - 1), keys.Length(j));
      while (common < shorter && keys.At(j - 1, common) == keys.At(j, common)) ++common;
    }
    nodes += keys.Length(j) - common;
  }
  return nodes;
}

// A trie node as laid out: its slot and depth, and the keys whose classes
// pass through or end at it, as a range of ranks.
struct Automaton::Laid {
  std::uint32_t slot;
  std::uint32_t depth;
  std::uint32_t begin;
  std::uint32_t end;
};

// The trie of `keys` laid out as a double array over `classes` classes.
struct Automaton::Layout {
  std::vector<Slot> slots;           // check names the parent; base the children's offset
  std::vector<Laid> order;           // every node, parents before children
  std::vector<std::uint32_t> ownOf;  // by slot: the smallest record ending at the node, or kNone
  // By slot: the largest index among the records whose texts are longer
  // than the node's depth (see Automaton::lastThrough).
  std::vector<std::uint32_t> lastThrough;
};

// Lays the trie out breadth first from the root in slot 0. A node with one
// child puts it in the lowest free slot; a node with more tries the lowest
// free slot for its first child and otherwise puts them all past the
// highest slot taken, so that no search ever scans the crowded low slots.
// The root goes first, so its children land at base 0 and a byte's class is
// its slot from idle. A node without children gets `leafBase(own record)`.
// `withLastThrough`: whether to work out lastThrough, which only the
// forward trie keeps.
template <class LeafBase>
Automaton::Layout Automaton::LayOut(const Keys& keys, unsigned int classes, LeafBase leafBase,
                                    bool withLastThrough) {
  const std::uint32_t ranks = static_cast<std::uint32_t>(keys.record.size());
  const std::size_t expected = TrieNodes(keys) + classes;
  CheckTableLimit(expected);
  Layout layout;
  std::vector<Slot>& slots = layout.slots;
  slots.assign(expected, Slot{0, kNone});
  layout.ownOf.assign(expected, kNone);
  if (withLastThrough) layout.lastThrough.assign(expected, 0);
  layout.order.reserve(expected);
  layout.order.push_back(Laid{kRoot, 0, 0, ranks});
  const auto isFree = [&slots](std::size_t slot) {
    return slot >= slots.size() || slots[slot].check == kNone;
  };
  std::size_t lowFree = 1;  // every slot below it is taken (slot 0 is the root's)
  std::size_t highest = kRoot;
  std::size_t size = classes;
  std::vector<std::uint8_t> childClasses;
  std::vector<std::uint32_t> childBegins;
  for (std::size_t at = 0; at < layout.order.size(); ++at) {
    const Laid node = layout.order[at];
    std::uint32_t begin = node.begin;
    bool stopsOpen = false;     // a record stops here without completing: the node stays pending
    std::uint32_t through = 0;  // the largest index among the records longer than the node's depth
    for (; begin < node.end && keys.Length(begin) == node.depth; ++begin) {
      if (keys.complete[begin] != 0) {
        layout.ownOf[node.slot] = std::min(layout.ownOf[node.slot], keys.record[begin]);
      } else {
        stopsOpen = true;
        through = std::max(through, keys.record[begin]);
      }
    }
    if (withLastThrough) {
      for (std::uint32_t i = begin; i < node.end; ++i) through = std::max(through, keys.record[i]);
      layout.lastThrough[node.slot] = through;
    }
    if (begin == node.end) {
      // Pending without children (every character fails here, and base 0
      // finds only the root's children, never one of this node), or a leaf.
      slots[node.slot].base = stopsOpen ? 0 : leafBase(layout.ownOf[node.slot]);
      continue;
    }
    childClasses.clear();
    childBegins.clear();
    for (std::uint32_t i = begin; i < node.end; ++i) {
      const std::uint8_t byteClass = keys.At(i, node.depth);
      if (childClasses.empty() || childClasses.back() != byteClass) {
        childClasses.push_back(byteClass);
        childBegins.push_back(i);
      }
    }
    childBegins.push_back(node.end);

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
      layout.ownOf.resize(grown, kNone);
      if (withLastThrough) layout.lastThrough.resize(grown, 0);
    }
    slots[node.slot].base = static_cast<std::int32_t>(base);
    for (std::size_t c = 0; c < childClasses.size(); ++c) {
      const std::uint32_t child = static_cast<std::uint32_t>(base + childClasses[c]);
      highest = std::max<std::size_t>(highest, child);
      slots[child].check = node.slot;
      layout.order.push_back(Laid{child, node.depth + 1, childBegins[c], childBegins[c + 1]});
    }
  }
  // Sized for the nodes; free slots between them may have grown the table.
  slots.resize(size);
  layout.ownOf.resize(size);
  if (withLastThrough) layout.lastThrough.resize(size);
  if (slots.capacity() > size + size / 16) {
    slots.shrink_to_fit();
    layout.lastThrough.shrink_to_fit();
  }
  return layout;
}

Automaton::Automaton() = default;

Automaton::Automaton(const CVArray& patterns, std::vector<std::uint32_t>& window, std::size_t windowLength) {
  CheckListLimits(patterns);
  const Texts texts = ReadTexts(patterns);
  const std::uint32_t count = patterns.Count();
  pathStart.assign(std::size_t{count} + 1, 0);
  for (std::uint32_t i = 0; i < count; ++i) pathStart[i + 1] = pathStart[i] + texts.lengths[i];
  longest = count == 0 ? 0 : texts.lengths[0];

  const unsigned int classes = NumberClasses(texts);
  {
    // The forward trie; its keys and layout are gone before the reversed
    // texts' are made, so that the build's peak holds one of each.
    const Keys keys = SortedKeys(texts, classOf, false);
    Layout layout = LayOut(
        keys, classes, [](std::uint32_t own) { return ~static_cast<std::int32_t>(own); }, true);
    slots = std::move(layout.slots);
    lastThrough = std::move(layout.lastThrough);
    DescribeNodes(layout.order, keys.record, layout.ownOf);
    LinkSuffixes(layout.order);
  }
  FindStarts();
  MapPaths(texts);
  BuildReverse(texts, classes, window, windowLength);
}

// Byte classes: the bytes that input can match in some pattern, numbered
// from 1 in byte order; every other byte shares class 0, on which nothing
// moves (NUL always among them).
unsigned int Automaton::NumberClasses(const Texts& texts) {
  bool present[256] = {};
  for (std::size_t i = 0; i < texts.chars.size(); ++i)
    for (std::uint32_t k = 0; k < texts.reach[i]; ++k) present[texts.chars[i][k]] = true;
  unsigned int classes = 1;
  for (unsigned int byte = 1; byte < 256; ++byte) {
    if (!present[byte]) continue;
    classOf[byte] = static_cast<std::uint8_t>(classes++);
  }
  return classes;
}

// What each node with children needs: its pending state, and what a
// mismatch there does, parents first. `accepting` is the deepest node on the
// way to a node (itself included) where a text ends; `jumpFull` whether
// re-lexing the rest of the held text reaches `jump` with all of it used. A
// node's rest is its parent's rest and its own byte, unless a text ends at
// the node or the parent is the root (the rest is empty).
void Automaton::DescribeNodes(const std::vector<Laid>& order, const std::vector<std::uint32_t>& sorted,
                              const std::vector<std::uint32_t>& ownOf) {
  const std::size_t size = slots.size();
  nodes.assign(size, Node{kNone, 1, kRoot, 0});
  firstOf.assign(size, kNone);
  std::vector<std::uint32_t> depthOf(size, 0);
  for (const Laid& laid : order) {
    depthOf[laid.slot] = laid.depth;
    if (slots[laid.slot].base < 0) continue;  // no children: never pending
    std::uint32_t first = kNone;
    for (std::uint32_t i = laid.begin; i < laid.end; ++i) first = std::min(first, sorted[i]);
    firstOf[laid.slot] = first;
  }
  std::vector<std::uint32_t> accepting(size, kNone);
  std::vector<std::uint8_t> jumpFull(size, 1);
  for (std::size_t at = 1; at < order.size(); ++at) {
    const std::uint32_t slot = order[at].slot;
    if (slots[slot].base < 0) continue;
    const std::uint32_t parent = slots[slot].check;
    const std::uint8_t byteClass =
        static_cast<std::uint8_t>(slot - static_cast<std::uint32_t>(slots[parent].base));
    Node& info = nodes[slot];
    accepting[slot] = ownOf[slot] != kNone ? slot : accepting[parent];
    if (accepting[slot] != kNone) {
      info.failRecord = ownOf[accepting[slot]];
      info.failLength = depthOf[accepting[slot]];
    }
    info.jump = kRoot;
    if (ownOf[slot] == kNone && parent != kRoot) {
      const Node& up = nodes[parent];
      info.jump = up.jump;
      jumpFull[slot] = 0;
      if (jumpFull[parent] != 0) {
        const Transition step = Follow(slots.data(), slots[up.jump].base, byteClass);
        if (step.slot.check == up.jump && step.slot.base >= 0) {
          info.jump = step.next;
          jumpFull[slot] = 1;
        }
      }
    }
    info.jumpDepth = depthOf[info.jump];
  }
}

// The bytes that begin a pattern, the root's children, and the pairs of
// bytes that may.
void Automaton::FindStarts() {
  for (unsigned int byte = 1; byte < 256; ++byte) {
    if (classOf[byte] == 0 || slots[classOf[byte]].check != kRoot) continue;
    startsPattern[byte] = true;
    if (startCount < kVectorStarts) startBytes[startCount] = static_cast<unsigned char>(byte);
    ++startCount;
  }
  for (unsigned int i = startCount; i != 0 && i < kVectorStarts; ++i) startBytes[i] = startBytes[i - 1];
  startPairs.assign(1024, 0);
  const auto listPair = [this](unsigned int first, unsigned int second, bool any) {
    if (pairCount < kVectorPairs) {
      pairFirst[pairCount] = static_cast<unsigned char>(first);
      pairSecond[pairCount] = static_cast<unsigned char>(second);
      pairAny[pairCount] = any;
    }
    ++pairCount;
  };
  for (unsigned int first = 1; first < 256; ++first) {
    if (!startsPattern[first]) continue;
    const std::uint32_t node = classOf[first];
    // A pattern of this one character completes whatever follows.
    const bool alone = slots[node].base < 0 || nodes[node].failRecord != kNone;
    if (alone) listPair(first, 0, true);
    for (unsigned int second = 0; second < 256; ++second) {
      if (!alone && (classOf[second] == 0 || ChildOf(slots, node, classOf[second]) == kNone)) continue;
      const unsigned int pair = first | second << 8;
      startPairs[pair >> 6] |= std::uint64_t{1} << (pair & 63);
      if (!alone) listPair(first, second, false);
    }
  }
  for (unsigned int i = pairCount; i != 0 && i < kVectorPairs; ++i) {
    pairFirst[i] = pairFirst[i - 1];
    pairSecond[i] = pairSecond[i - 1];
    pairAny[i] = pairAny[i - 1];
  }
  // Three bytes begin every pattern when one pair does, no pattern is
  // that pair, and the node it reaches has one child.
  if (pairCount != 1 || pairAny[0]) return;
  const std::uint32_t pairNode = ChildOf(slots, classOf[pairFirst[0]], classOf[pairSecond[0]]);
  if (slots[pairNode].base < 0 || nodes[pairNode].failRecord != kNone) return;
  unsigned int thirds = 0;
  unsigned int third = 256;
  for (unsigned int byte = 1; byte < 256; ++byte) {
    if (classOf[byte] == 0 || ChildOf(slots, pairNode, classOf[byte]) == kNone) continue;
    ++thirds;
    third = byte;
  }
  if (thirds == 1) pairThird = third;
}

// The pending node of each (record, length) that names one.
void Automaton::MapPaths(const Texts& texts) {
  const std::uint32_t count = static_cast<std::uint32_t>(texts.chars.size());
  pathNodes.assign(pathStart[count], kNone);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t slot = kRoot;
    const std::uint32_t deepest = std::min(texts.lengths[i] - (texts.lengths[i] != 0), texts.reach[i]);
    for (std::uint32_t k = 1; k <= deepest; ++k) {
      slot = Follow(slots.data(), slots[slot].base, classOf[texts.chars[i][k - 1]]).next;
      if (firstOf[slot] == i) pathNodes[pathStart[i] + k] = slot;
    }
  }
}

// Failure links of a laid-out trie, by slot: each node's is the node of the
// longest proper suffix of its string that is a node too, found from its
// parent's as usual (parents come before children in `order`); the root's
// children and the root link to the root.
std::vector<std::uint32_t> Automaton::FailureLinks(const std::vector<Slot>& slots,
                                                   const std::vector<Laid>& order) {
  std::vector<std::uint32_t> fail(slots.size(), kRoot);
  for (std::size_t at = 1; at < order.size(); ++at) {
    const std::uint32_t node = order[at].slot;
    const std::uint32_t parent = slots[node].check;
    if (parent == kRoot) continue;
    const std::uint8_t byteClass =
        static_cast<std::uint8_t>(node - static_cast<std::uint32_t>(slots[parent].base));
    for (std::uint32_t up = fail[parent];; up = fail[up]) {
      const std::uint32_t child = ChildOf(slots, up, byteClass);
      if (child != kNone) {
        fail[node] = child;
        break;
      }
      if (up == kRoot) break;
    }
  }
  return fail;
}

// The forward trie's failure links with each node's depth: from the state
// that they give at the end of a text, the text's suffixes that are nodes,
// longest first.
void Automaton::LinkSuffixes(const std::vector<Laid>& order) {
  const std::vector<std::uint32_t> fail = FailureLinks(slots, order);
  suffixes.assign(slots.size(), Suffix{kRoot, 0});
  for (const Laid& laid : order) suffixes[laid.slot] = Suffix{fail[laid.slot], laid.depth};
}

// The reversed texts as a trie with failure links: read from the right, its
// state after a position stands for the longest text end that the
// characters from there on begin, and `best` gives the longest whole text
// among them. Each node's failure link is its parent's, followed until a
// node with the same child, as usual; `best` is the node's own record, or
// its failure link's best.
void Automaton::BuildReverse(const Texts& texts, unsigned int classes, std::vector<std::uint32_t>& window,
                             std::size_t windowLength) {
  const Keys keys = SortedKeys(texts, classOf, true);
  Layout layout = LayOut(
      keys, classes, [](std::uint32_t) { return std::int32_t{0}; }, false);
  reverse.slots = std::move(layout.slots);
  reverse.fail = FailureLinks(reverse.slots, layout.order);
  reverse.best.assign(reverse.slots.size(), kNone);
  for (std::size_t at = 1; at < layout.order.size(); ++at) {
    const std::uint32_t node = layout.order[at].slot;
    reverse.best[node] = layout.ownOf[node] != kNone ? layout.ownOf[node] : reverse.best[reverse.fail[node]];
  }
  window.assign(std::max<std::size_t>(windowLength, longest), kNone);
}

}  // namespace TevrinDetail
