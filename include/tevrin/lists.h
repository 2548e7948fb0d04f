// SPDX-License-Identifier: MIT
// tevrin/lists.h - pluggable locks, the doubly-linked list, narrowing and self-linking nodes.
/// \file
/// The pluggable locks, List, the narrowing identity, ANIList and ANINode.
///
/// The library has no lock of its own: an application that needs mutual
/// exclusion derives a section from CriticalSection and a factory from
/// CriticalSectionFactory, and hands the factory to its lists. A List keeps
/// untyped pointers in heap entries addressed by opaque handles; only Insert
/// and Remove take the list's section, every walk runs without it. An ANIList
/// is a List of ANINode objects that link themselves in when constructed and
/// out when destroyed. NarrowInstance gives classes an identity number so that
/// a base pointer can be narrowed to a derived class without RTTI, and
/// NarrowTo does it in one call. Range-for walks a List's data and an
/// ANIList's nodes from left to right, as GetNext and ANIList::Iterator do.
///
/// Null is accepted wherever a handle, a section, a factory or a list is
/// expected and stands for none. Nothing here throws of its own; an entry
/// allocation that throws leaves the list unchanged and the section left.
#ifndef TEVRIN_LISTS_H
#define TEVRIN_LISTS_H

#include <cstddef>      // std::ptrdiff_t
#include <cstdint>      // std::uint32_t
#include <iterator>     // std::bidirectional_iterator_tag
#include <type_traits>  // the checks of NarrowTo, the const iterators

#include "tevrin/base.h"

// ---- Pluggable critical sections --------------------------------------------

/// The lock interface. The base class's Enter and Leave do nothing, so a bare
/// CriticalSection never blocks. Derived sections wrap a real lock; they need
/// not be re-entrant: the library never enters a section it already holds.
class TEVRIN_EXPORT CriticalSection {
 public:
  /// A section that excludes nothing. It has no state: a copy is a fresh
  /// section of this class, and assignment changes nothing.
  ///@{
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = default;
  CriticalSection& operator=(const CriticalSection&) = default;
  ///@}
  /// Virtual, so a derived section can be destroyed through this class.
  virtual ~CriticalSection();
  /// Blocks until the caller holds the section.
  virtual void Enter();
  /// Gives the section up; called once per Enter, on the same thread.
  virtual void Leave();
};

/// Makes and destroys the section of each list built with it. The factory is
/// borrowed by its lists and must outlive all of them.
class TEVRIN_EXPORT CriticalSectionFactory {
 public:
  /// A factory that makes no sections. It has no state: a copy is a fresh
  /// factory of this class, and assignment changes nothing.
  ///@{
  CriticalSectionFactory() = default;
  CriticalSectionFactory(const CriticalSectionFactory&) = default;
  CriticalSectionFactory& operator=(const CriticalSectionFactory&) = default;
  ///@}
  /// Virtual, so a derived factory can be destroyed through this class.
  virtual ~CriticalSectionFactory();
  /// A new section made with a plain `new` expression, or null for no lock.
  /// Called once per list construction. The base class returns null.
  virtual CriticalSection* Create();
  /// Destroys `section` with `delete` (through its virtual destructor); null
  /// does nothing. Not virtual: sections are always released this way.
  void Delete(CriticalSection* section);
};

/// Enters a section for one scope and leaves it on every way out, an
/// exception included. Borrows the section; a null section does nothing.
class TEVRIN_EXPORT ScopedCS {
 public:
  /// Enters `section` once; null enters nothing. The section must outlive
  /// the guard.
  explicit ScopedCS(CriticalSection* section) : mSection(section) {
    if (mSection != nullptr) mSection->Enter();
  }
  /// Leaves the section once (nothing for null), also during unwinding.
  ~ScopedCS() {
    if (mSection != nullptr) mSection->Leave();
  }
  ScopedCS(const ScopedCS&) = delete;
  ScopedCS& operator=(const ScopedCS&) = delete;

 private:
  CriticalSection* mSection;  ///< borrowed; may be null
};

// ---- Doubly-linked list -------------------------------------------------------

/// An ordered sequence of untyped pointers in heap entries linked both ways.
///
/// Entries are addressed by handles (the entry's own address as `void*`;
/// null means none). A handle stays valid until its entry is removed or the
/// list destroyed. Handles passed in must be null or live handles of this list.
/// The list owns its entries and its section, never the data. Only Insert and
/// Remove take the section, once each; walks never do. Not copyable.
class TEVRIN_EXPORT List {
 public:
  /// An end of the list, or a direction along it. Only Left is tested for:
  /// every other value acts as Right.
  enum Side : std::uint32_t {
    Left = 0,  ///< the left-most end; toward it
    Right = 1  ///< the right-most end; toward it
  };

  /// One entry (a plain record).
  struct Node {
    /// Sets the two neighbours and the datum, in that order; no checks.
    Node(Node* left, Node* right, void* data) : mLeft(left), mRight(right), mData(data) {}

    Node* mLeft;   ///< neighbour toward the left end; null for the left-most
    Node* mRight;  ///< neighbour toward the right end; null for the right-most
    void* mData;   ///< the caller's datum, never read through or released
  };

  /// An empty list. With a factory it asks `factory->Create()` for its
  /// section once, here; the factory must outlive the list.
  explicit List(CriticalSectionFactory* factory = nullptr);
  /// Removes every entry from left to right (each under the section), then
  /// hands the section to the factory's Delete. Not virtual.
  ~List();
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  /// Adds an entry for `data` immediately on `side` of the entry `ref`, or at
  /// the `side` end when `ref` is null; returns its handle. Under the section.
  /// Throws std::bad_alloc with the list unchanged when no entry is obtained.
  void* Insert(void* data, Side side, void* ref);
  /// Unlinks and frees the entry; the datum is untouched. A null handle
  /// changes nothing (the section is still entered and left).
  void Remove(void* handle);
  /// The entry's datum; null for a null handle.
  [[nodiscard]] void* Access(void* handle) const noexcept {
    return handle != nullptr ? Convert(handle)->mData : nullptr;
  }
  /// Handle of the left-most entry for Left, of the right-most otherwise;
  /// null when the list is empty.
  [[nodiscard]] void* GetMost(Side side) const noexcept { return side == Left ? mLeftMost : mRightMost; }
  /// Handle of the neighbour on `side`; null at the end or for a null handle.
  [[nodiscard]] void* GetNext(Side side, void* handle) const noexcept {
    if (handle == nullptr) return nullptr;
    Node* node = Convert(handle);
    return side == Left ? node->mLeft : node->mRight;
  }

  /// A walk over the data from left to right, as GetMost and GetNext walk
  /// (bidirectional; `--end()` stands on the right-most entry). The data are
  /// read, not written: an entry's datum is fixed by Insert.
  ///
  /// The iterator stands on an entry. Entries never move, so it stays valid
  /// while other entries are inserted or removed, and the walk follows the
  /// list as it is at each step (end() is the same in every state). Removing
  /// the entry it stands on, or destroying the list, invalidates it: it must
  /// then be neither read nor moved. Walking takes no lock.
  ///
  /// To remove entries during a walk, let Erase step past each one:
  ///
  ///     for (auto it = list.begin(); it != list.end();)
  ///       it = Unwanted(*it) ? list.Erase(it) : std::next(it);
  ///
  /// `list.Remove(it.Handle())` followed by `++it` would step from the freed
  /// entry.
  class const_iterator {
   public:
    /// The standard iterator types: a bidirectional walk over `void*` data.
    ///@{
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = void*;
    using difference_type = std::ptrdiff_t;
    using pointer = void* const*;
    using reference = void* const&;
    ///@}

    /// An iterator over no list; only assignment and comparison apply.
    const_iterator() = default;

    /// The datum of the entry. Requires: the iterator stands on an entry.
    ///@{
    [[nodiscard]] reference operator*() const noexcept { return Convert(mHandle)->mData; }
    [[nodiscard]] pointer operator->() const noexcept { return &Convert(mHandle)->mData; }
    ///@}
    /// Steps to the right neighbour; from the right-most entry to end().
    ///@{
    const_iterator& operator++() noexcept {
      mHandle = mList->GetNext(Right, mHandle);
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    ///@}
    /// Steps to the left neighbour; from end() to the right-most entry.
    ///@{
    const_iterator& operator--() noexcept {
      mHandle = mHandle == nullptr ? mList->GetMost(Right) : mList->GetNext(Left, mHandle);
      return *this;
    }
    const_iterator operator--(int) noexcept {
      const_iterator before = *this;
      --*this;
      return before;
    }
    ///@}
    /// Iterators are equal when they stand on one entry, or are both at end().
    ///@{
    [[nodiscard]] friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.mHandle == b.mHandle;
    }
    [[nodiscard]] friend bool operator!=(const const_iterator& a, const const_iterator& b) noexcept {
      return a.mHandle != b.mHandle;
    }
    ///@}

    /// The handle of the entry, for Insert next to it or Remove (which ends
    /// this iterator's use); null at end().
    [[nodiscard]] void* Handle() const noexcept { return mHandle; }

   private:
    friend class List;
    const_iterator(const List* list, void* handle) noexcept : mList(list), mHandle(handle) {}

    const List* mList = nullptr;  ///< the list walked; borrowed
    void* mHandle = nullptr;      ///< the entry stood on; null at end()
  };
  /// The data are read, never written, through an iterator.
  using iterator = const_iterator;

  /// The left-most entry, and the place past the right-most one.
  ///@{
  [[nodiscard]] const_iterator begin() const noexcept { return const_iterator(this, mLeftMost); }
  [[nodiscard]] const_iterator end() const noexcept { return const_iterator(this, nullptr); }
  ///@}

  /// Whether the list has no entry, so that std::empty takes a list. (No
  /// size(): the list keeps no count, and counting would walk it.)
  [[nodiscard]] bool empty() const noexcept { return mLeftMost == nullptr; }

  /// Removes the entry `position` stands on, as Remove does (under the
  /// section, the datum untouched), and returns the position that followed
  /// it: its right neighbour, or end(). Only iterators on that entry become
  /// invalid. Erasing end() removes nothing, enters and leaves the section as
  /// Remove(nullptr) does, and returns end().
  /// Requires: `position` is end() or stands on an entry of this list.
  const_iterator Erase(const_iterator position) {
    void* next = GetNext(Right, position.mHandle);
    Remove(position.mHandle);
    return const_iterator(this, next);
  }

 protected:
  /// The entry behind a handle: the identity, with no lookup and no check.
  static Node* Convert(void* handle) noexcept { return static_cast<Node*>(handle); }
  /// The handle of an entry: the identity.
  static void* Convert(Node* node) noexcept { return node; }

  Node* mLeftMost;                   ///< null when empty
  Node* mRightMost;                  ///< null when empty
  CriticalSectionFactory* mFactory;  ///< borrowed; may be null
  CriticalSection* mLock;            ///< made by mFactory for this list; owned; may be null
};

// ---- Narrowing identity ---------------------------------------------------------

class ANINode;
class RDCData;
class RDCHandler;

/// A class's identity number for narrowing without RTTI.
///
/// The protocol, for a participating class D:
///   1. D has a public `static NarrowInstance` member and a public static
///      `int GetNarrowInstanceID()` returning that member's mId.
///   2. D overrides `void* Narrow(int id) const`: for D's own number it
///      returns the object as a D converted to `void*`; otherwise it returns
///      its participating base's Narrow(id), or null when it has none.
///   3. A caller narrows a base pointer p with
///      `static_cast<D*>(p->Narrow(D::GetNarrowInstanceID()))`; null means the
///      object is not a D. NarrowTo<D>(p) does this in one call.
///
/// Every class narrowed to needs steps 1 and 2 of its own: a class without
/// them inherits its base's identity and would pass for every object of that
/// base. TEVRIN_NARROWING_IDENTITY(D, Base) writes both in one line, and
/// NarrowTo refuses to compile for a D that does not declare its own Narrow.
///
/// Numbers: the library's three identities (ANINode, RDCData, RDCHandler)
/// hold 0, 1 and 2 from the moment the library is loaded, and each
/// NarrowInstance an application constructs takes the next number, 3 on. They
/// are never reused. Construction is not synchronised: an application builds
/// its identities on one thread (normally as statics, during its start-up).
struct TEVRIN_EXPORT NarrowInstance {
  /// Takes the next number.
  NarrowInstance() noexcept : mId(mCounter++) {}
  /// Copies take the source's number and no new one.
  NarrowInstance(const NarrowInstance&) = default;
  /// Takes the source's number; the counter is unchanged.
  NarrowInstance& operator=(const NarrowInstance&) = default;

  int mId;  ///< identity number of the owning class
  /// The number the next NarrowInstance takes: 3 from the moment the library
  /// is loaded, past the library's own identities.
  static int mCounter;

 private:
  /// The library's identities, in the order of their numbers. Each
  /// participating library class defines its static member with this
  /// constructor, which takes no number from mCounter; mCounter starts at Count.
  enum class Library : int { ANINodeIdentity, RDCDataIdentity, RDCHandlerIdentity, Count };
  constexpr explicit NarrowInstance(Library which) noexcept : mId(static_cast<int>(which)) {}

  friend class ANINode;
  friend class RDCData;
  friend class RDCHandler;
};

// ---- Self-linking node list -------------------------------------------------------

/// A List whose data are ANINode objects; entries are made and freed only by
/// the nodes themselves. Destroying the list cuts its remaining nodes loose
/// (they live on, unlinked) without destroying them. Not copyable.
class TEVRIN_EXPORT ANIList : public List {
 public:
  /// A cursor over the nodes of an ANIList, in one direction. Owns nothing.
  ///
  /// A walk calls operator++ before each visit; the first call moves to the
  /// starting end (the left end when walking Right) and the walk ends when it
  /// returns false, after which the next call starts over. The iterator stays
  /// usable while other nodes come and go, but not once the node it stands on
  /// is destroyed or moved: a walk that destroys nodes takes the current node,
  /// steps on, then destroys it (see NodeIterator).
  class TEVRIN_EXPORT Iterator {
   public:
    /// `list` must be non-null and outlive the walk.
    Iterator(ANIList* list, List::Side direction) : mList(list), mDirection(direction), mCurrent(nullptr) {}
    /// Steps to the next node; whether there is one.
    bool operator++(int) noexcept {
      mCurrent = mCurrent == nullptr ? mList->GetMost(mDirection == List::Left ? List::Right : List::Left)
                                     : mList->GetNext(mDirection, mCurrent);
      return mCurrent != nullptr;
    }
    /// The current node; null before the first step and after the last.
    [[nodiscard]] ANINode* operator->() const noexcept {
      return static_cast<ANINode*>(mList->Access(mCurrent));
    }

   private:
    ANIList* mList;         ///< the list walked
    List::Side mDirection;  ///< direction of each step
    void* mCurrent;         ///< current entry; null before the first step and after the last
  };

  /// A walk over the nodes from left to right, as a List walks its data
  /// (bidirectional), yielding each as an `ANINode&`; `Node` is ANINode or
  /// `const ANINode`. `for (ANINode& node : list)` visits every node, and
  /// NarrowTo finds the application's classes among them.
  ///
  /// What a change during the walk does is what it does to an
  /// ANIList::Iterator: the iterator stays usable while other nodes are
  /// constructed, destroyed or moved (a node moved during the walk may be
  /// visited again or not at all), but once the node it stands on is
  /// destroyed or moved it must be neither read nor moved again. Destroying
  /// the list ends every walk. Walking takes no lock.
  ///
  /// A node list has no Erase: its entries belong to the nodes, and a node
  /// leaves the list when the application destroys it. To destroy or move
  /// nodes during a walk, step past each node before changing it:
  ///
  ///     for (auto it = list.begin(); it != list.end();) {
  ///       ANINode& node = *it++;
  ///       if (Finished(node)) delete &node;
  ///     }
  template <class Node>
  class NodeIterator {
   public:
    /// The standard iterator types: a bidirectional walk over nodes.
    ///@{
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = ANINode;
    using difference_type = std::ptrdiff_t;
    using pointer = Node*;
    using reference = Node&;
    ///@}

    /// An iterator over no list; only assignment and comparison apply.
    NodeIterator() = default;
    /// A walk over const nodes from one over nodes, at the same place.
    template <class Other, typename std::enable_if<std::is_same<Node, const Other>::value, int>::type = 0>
    NodeIterator(const NodeIterator<Other>& other) noexcept
        : mEntry(other.mEntry) {}  // NOLINT(google-explicit-constructor)

    /// The node. Requires: the iterator stands on a node.
    ///@{
    [[nodiscard]] reference operator*() const noexcept { return *static_cast<ANINode*>(*mEntry); }
    [[nodiscard]] pointer operator->() const noexcept { return static_cast<ANINode*>(*mEntry); }
    ///@}
    /// `++` steps to the right neighbour (from the right-most node to end()),
    /// `--` to the left one (from end() to the right-most node).
    ///@{
    NodeIterator& operator++() noexcept {
      ++mEntry;
      return *this;
    }
    NodeIterator operator++(int) noexcept {
      NodeIterator before = *this;
      ++mEntry;
      return before;
    }
    NodeIterator& operator--() noexcept {
      --mEntry;
      return *this;
    }
    NodeIterator operator--(int) noexcept {
      NodeIterator before = *this;
      --mEntry;
      return before;
    }
    ///@}
    /// Iterators are equal when they stand on one node, or are both at end().
    ///@{
    [[nodiscard]] friend bool operator==(const NodeIterator& a, const NodeIterator& b) noexcept {
      return a.mEntry == b.mEntry;
    }
    [[nodiscard]] friend bool operator!=(const NodeIterator& a, const NodeIterator& b) noexcept {
      return a.mEntry != b.mEntry;
    }
    ///@}

   private:
    friend class ANIList;
    template <class>
    friend class NodeIterator;
    explicit NodeIterator(List::const_iterator entry) noexcept : mEntry(entry) {}

    List::const_iterator mEntry;  ///< the entry of the node stood on
  };
  /// Walks over the nodes, and over the nodes of a const list as const.
  ///@{
  using iterator = NodeIterator<ANINode>;
  using const_iterator = NodeIterator<const ANINode>;
  ///@}

  /// The left-most node, and the place past the right-most one. They hide
  /// List's walk over the same entries as `void*`.
  ///@{
  [[nodiscard]] iterator begin() noexcept { return iterator(List::begin()); }
  [[nodiscard]] iterator end() noexcept { return iterator(List::end()); }
  [[nodiscard]] const_iterator begin() const noexcept { return const_iterator(List::begin()); }
  [[nodiscard]] const_iterator end() const noexcept { return const_iterator(List::end()); }
  ///@}

  /// An empty node list; `factory` as for List (asked once for the section,
  /// borrowed, must outlive the list; null for none).
  explicit ANIList(CriticalSectionFactory* factory = nullptr);
  /// Cuts every node loose (its list pointer cleared, so neither its
  /// destructor nor Move touches the list again), then frees the entries as
  /// ~List does. Not virtual.
  ~ANIList();
  ANIList(const ANIList&) = delete;
  ANIList& operator=(const ANIList&) = delete;

  /// Refused: List's Erase would free a node's entry behind the node's back,
  /// and its destructor would free it again. A node leaves the list when it
  /// is destroyed.
  template <class Position>
  void Erase(Position position) = TEVRIN_DELETED("a node leaves its list when it is destroyed");
};

/// A node that links itself into an ANIList when constructed and out when
/// destroyed. Not copyable. Narrowing root: answers only its own identity.
class TEVRIN_EXPORT ANINode {
 public:
  /// Links the node in at the `side` end of `list` (already during this
  /// constructor, before a derived class is built); a null list leaves it
  /// unlinked for good. Throws std::bad_alloc with the list unchanged when no
  /// entry is obtained.
  ANINode(ANIList* list, List::Side side);
  /// The node's address for ANINode's own identity; null for any other.
  [[nodiscard]] virtual void* Narrow(int id) const;
  /// Unlinks the node when it is still linked.
  virtual ~ANINode();
  ANINode(const ANINode&) = delete;
  ANINode& operator=(const ANINode&) = delete;

  /// ANINode's identity number (the same on every call).
  [[nodiscard]] static int GetNarrowInstanceID() noexcept { return mNarrowInstanceANINode.mId; }

  /// Moves the node `n` places toward `side` (it ends just beyond the n-th
  /// node it passes), or to the `side` end when `n` is 0 or larger than the
  /// nodes on that side. The old entry is freed before the new one is
  /// allocated, each step under the section. When that allocation throws, the
  /// exception reaches the caller and the node is left unlinked (its list and
  /// handle null), the rest of the list intact. An unlinked node ignores Move.
  void Move(List::Side side, TevrinULong n);

  static NarrowInstance mNarrowInstanceANINode;  ///< ANINode's identity

 protected:
  ANIList* mList;  ///< the list the node is linked into; null when unlinked
  void* mHandle;   ///< the node's entry in mList; null when it has none

  friend class ANIList;
};

// ---- Typed narrowing ----------------------------------------------------------------

/// Steps 1 and 2 of the narrowing protocol for `Class`, in one line of its
/// body, where `Base` is its participating base (ANINode, RDCData, RDCHandler
/// or an application's class that takes part):
///
///     class Timer : public ANINode {
///       TEVRIN_NARROWING_IDENTITY(Timer, ANINode);
///      public:
///       ...
///     };
///
/// It declares, as public members:
///   1. `static inline NarrowInstance mNarrowInstance<Class>`, the identity,
///      numbered during start-up (an inline variable: nothing to define in a
///      source file), and `static int GetNarrowInstanceID()`, its number;
///   2. `void* Narrow(int id) const override`, which answers `Class`'s own
///      number with the object's address and passes every other number to
///      `Base::Narrow`.
/// Step 3 stays the caller's: NarrowTo<Class>(p). The macro opens a public
/// section (members after it are public until the next access label), and
/// it refuses to compile when `Class` is not the class it is written in or
/// `Base` is not one of its bases. For a class at namespace or class scope,
/// not a local class, and not a template (its name is pasted into the
/// identity's).
#define TEVRIN_NARROWING_IDENTITY(Class, Base)                                                      \
 public:                                                                                            \
  [[nodiscard]] static int GetNarrowInstanceID() { return mNarrowInstance##Class.mId; }             \
  void* Narrow(int id) const override {                                                             \
    static_assert(                                                                                  \
        std::is_same<const Class*, decltype(this)>::value,                                          \
        "TEVRIN_NARROWING_IDENTITY(Class, Base): Class must be the class the macro is written in"); \
    static_assert(std::is_base_of<Base, Class>::value && !std::is_same<Base, Class>::value,         \
                  "TEVRIN_NARROWING_IDENTITY(Class, Base): Base must be a base class of Class");    \
    return id == GetNarrowInstanceID() ? const_cast<void*>(static_cast<const void*>(this))          \
                                       : Base::Narrow(id);                                          \
  }                                                                                                 \
  static inline NarrowInstance mNarrowInstance##Class

/// \cond INTERNAL
namespace TevrinDetail {
// Whether T has a static `int GetNarrowInstanceID()` of its own or inherited
// (a non-static one hiding a base's does not count).
template <class T, class = void>
struct HasNarrowIdentity : std::false_type {};
template <class T>
struct HasNarrowIdentity<
    T, typename std::enable_if<std::is_same<decltype(T::GetNarrowInstanceID()), int>::value>::type>
    : std::true_type {};

// Whether From answers `Narrow(int) const` with a `void*`, as the roots of
// the protocol do.
template <class From, class = void>
struct AnswersNarrow : std::false_type {};
template <class From>
struct AnswersNarrow<From, typename std::enable_if<std::is_same<
                               decltype(std::declval<const From&>().Narrow(0)), void*>::value>::type>
    : std::true_type {};

// Whether T declares `Narrow(int) const` itself (step 2) rather than
// inheriting it: a pointer to a member names the class that declares it.
template <class T, class = void>
struct DeclaresNarrow : std::false_type {};
template <class T>
struct DeclaresNarrow<T, std::void_t<decltype(&T::Narrow)>>
    : std::integral_constant<
          bool, std::is_same<decltype(&T::Narrow), void* (T::*)(int) const>::value ||
                    std::is_same<decltype(&T::Narrow), void* (T::*)(int) const noexcept>::value> {};

// NarrowTo's result: T*, or const T* for a const From.
template <class T, class From>
using NarrowedPointer = typename std::conditional<std::is_const<From>::value, const T*, T*>::type;
}  // namespace TevrinDetail
/// \endcond

/// The object as a T when its Narrow answers T's identity; null otherwise,
/// and for a null `object`. For any participating class: a node, a handler or
/// a datum, or an application's own class, so that
/// `if (auto* line = NarrowTo<LineData>(data))` replaces
/// `static_cast<LineData*>(data->Narrow(LineData::GetNarrowInstanceID()))`.
/// A const object gives a const T.
///
/// The result is `object` converted down to T*, which the compiler adjusts
/// where T has several bases.
///
/// A compile error, saying which, when `object` does not point to a class
/// that answers Narrow, when T has no static `int GetNarrowInstanceID()`,
/// when T does not derive from the class of `object`, or when T does not
/// declare its own public Narrow: a class without an identity of its own
/// would narrow as its nearest base that has one, and every object of that
/// base would pass for a T.
/// \relates NarrowInstance
template <class T, class From>
TEVRIN_NODISCARD("NarrowTo only answers; it changes nothing")
TevrinDetail::NarrowedPointer<T, From> NarrowTo(From* object) {
  using Plain = typename std::remove_cv<From>::type;
  static_assert(TevrinDetail::AnswersNarrow<From>::value,
                "NarrowTo<T>(object): object must point to a class that answers Narrow(int) const, "
                "such as ANINode or RDCData");
  static_assert(TevrinDetail::HasNarrowIdentity<T>::value,
                "NarrowTo<T>: T has no static int GetNarrowInstanceID(), so it has no identity to narrow to");
  static_assert(std::is_base_of<Plain, T>::value,
                "NarrowTo<T>(object): T must derive from the class that object points to");
  static_assert(TevrinDetail::DeclaresNarrow<T>::value,
                "NarrowTo<T>: T declares no public Narrow of its own, so it would narrow as its base; "
                "give T its own identity (TEVRIN_NARROWING_IDENTITY)");
  // The body compiles only when every check above holds, so that a refused
  // T gives those messages and no errors from the code below.
  constexpr bool accepted = TevrinDetail::AnswersNarrow<From>::value &&
                            TevrinDetail::HasNarrowIdentity<T>::value && std::is_base_of<Plain, T>::value &&
                            TevrinDetail::DeclaresNarrow<T>::value;
  if constexpr (accepted) {
    if (object == nullptr || object->Narrow(T::GetNarrowInstanceID()) == nullptr) return nullptr;
    return static_cast<TevrinDetail::NarrowedPointer<T, From>>(object);
  } else {
    return nullptr;
  }
}

#endif  // TEVRIN_LISTS_H
