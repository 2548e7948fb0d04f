// SPDX-License-Identifier: MIT
// tevrin/dispatch.h - a chain of labelled handlers that passes one datum from left to right.
/// \file
/// RDCData, RDCHandler and RDCDispatcher: the handler chain.
///
/// An RDCDispatcher is a self-linking node list whose nodes are, as a rule,
/// RDCHandler objects: a handler links itself in when constructed and out when
/// destroyed. Process hands an RDCData to every active handler from the left
/// end until one of them leaves the datum's continue flag false. Handlers are
/// named by a label unique within their chain; Find, Order, PlaceAfter and
/// PlaceBefore address them by label. The chain keeps no index: every lookup
/// walks it from the left, comparing labels by KXString equality, which shares
/// representations and allocates nothing. A CallableHandler makes a handler of
/// a lambda or any other callable on one data class.
///
/// Handlers and data belong to the application; the dispatcher never creates,
/// copies or destroys them. Only linking and unlinking a node take the chain's
/// section (construction, destruction, each of the two steps of a move); walks
/// take no lock. Nothing here throws of its own; allocation failures are
/// described with each operation.
#ifndef TEVRIN_DISPATCH_H
#define TEVRIN_DISPATCH_H

#include <type_traits>  // std::decay, std::is_invocable: the callable handler
#include <utility>      // std::move, std::forward

#include "tevrin/base.h"
#include "tevrin/lists.h"
#include "tevrin/strings.h"

class RDCDispatcher;

// RDCData is polymorphic (Narrow) yet deliberately has no virtual destructor:
// the library never destroys a datum. Silence the warning that some builds
// enable for that pattern, here only.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

/// The datum passed along a handler chain: base class of application data.
///
/// It carries the continue flag, by which a handler stops a pass, and the
/// default that the pass gives the flag before each handler. Copies and
/// assignments take both flags of the source. Owned by whoever creates it;
/// the library never destroys one. There is no virtual destructor: destroy a
/// datum as its own class, never through an RDCData pointer. Narrowing root.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor): no virtual destructor, as said above
class TEVRIN_EXPORT RDCData {
 public:
  /// A datum whose continue flag defaults to `defaultContinue`. The flag
  /// itself starts at the same value, so it reads sensibly before any pass.
  explicit RDCData(bool defaultContinue) : mContinue(defaultContinue), mDefaultContinue(defaultContinue) {}
  /// Copies take both flags of `other`.
  ///@{
  RDCData(const RDCData& other) = default;
  RDCData& operator=(const RDCData& other) = default;
  ///@}

  /// Called by a handler from its Process: false ends the pass after this
  /// handler, true lets it go on.
  void Continue(bool go) noexcept { mContinue = go; }
  /// The continue flag as the last handler left it (or as constructed).
  [[nodiscard]] bool GetContinue() const noexcept { return mContinue; }
  /// The value a pass gives the continue flag before each handler.
  [[nodiscard]] bool GetDefaultContinue() const noexcept { return mDefaultContinue; }

  /// The datum's address for RDCData's own identity; null for any other.
  /// Derived data classes answer their own identity and defer the rest here.
  [[nodiscard]] virtual void* Narrow(int id) const;

  /// RDCData's narrowing identity.
  [[nodiscard]] static int GetNarrowInstanceID() noexcept { return mNarrowInstanceRDCData.mId; }

  static NarrowInstance mNarrowInstanceRDCData;  ///< RDCData's identity

 protected:
  bool mContinue;         ///< whether the pass goes on after the running handler
  bool mDefaultContinue;  ///< given to mContinue before each handler; set only by construction and assignment

  friend class RDCDispatcher;
};

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif

/// A labelled member of a handler chain. Applications derive from it and
/// override Process.
///
/// Constructed on a dispatcher it links itself in at the chosen end (under
/// the chain's section) and unlinks itself when destroyed; constructed with a
/// null dispatcher it is free and no pass reaches it. It starts unlabelled
/// and inactive; a label makes it findable and active. The dispatcher is
/// borrowed. When the dispatcher is destroyed first the handler is cut loose:
/// it lives on in no chain, and its destructor touches nothing. Not copyable.
class TEVRIN_EXPORT RDCHandler : public ANINode {
 public:
  /// Links the handler in at the `side` end of `dispatcher`'s chain (List::Left
  /// is reached first by a pass), or nowhere for a null dispatcher. The label
  /// is made after the link: when either allocation throws, the exception
  /// reaches the caller and the chain is as it was before.
  RDCHandler(RDCDispatcher* dispatcher, List::Side side);
  /// The handler's address for RDCHandler's identity, otherwise ANINode's
  /// answer (so it also answers ANINode's identity). Derived handlers that
  /// override it must defer to it, or the dispatcher no longer sees them.
  [[nodiscard]] void* Narrow(int id) const override;
  /// Destroys the label, then unlinks the handler if it is still linked; the
  /// rest of the chain keeps its order. Must not run during the handler's own
  /// Process.
  ~RDCHandler() override;
  RDCHandler(const RDCHandler&) = delete;
  RDCHandler& operator=(const RDCHandler&) = delete;

  /// Makes an inactive handler with a non-empty label active; does nothing
  /// otherwise (an unlabelled handler stays inactive).
  void Activate();
  /// Takes `label` and activates the handler, unless it is refused, which
  /// changes nothing. A handler built on a dispatcher refuses the empty label
  /// always, and, while it is in its chain, a label that any handler of the
  /// chain bears (this one included, active or not). Out of its chain (cut
  /// loose from a destroyed dispatcher, or dropped by a failed move) it
  /// cannot tell a living dispatcher from a destroyed one, so it takes any
  /// non-empty label without that check. A free handler (built on no
  /// dispatcher) takes any label; the empty one leaves the active flag as it
  /// is. The label is shared, not copied, so this allocates nothing. Returns
  /// the active state afterwards.
  bool Activate(const Tevrin33::KXString& label);
  /// Makes the handler inactive; its label stays taken and its place kept.
  void Deactivate() noexcept { mActive = false; }
  /// Whether passes hand the datum to this handler.
  [[nodiscard]] bool IsActive() const noexcept { return mActive; }
  /// The label, sharing its representation; empty until one is given.
  [[nodiscard]] Tevrin33::KXString GetLabel() const noexcept { return mLabel; }

  /// RDCHandler's narrowing identity.
  [[nodiscard]] static int GetNarrowInstanceID() noexcept { return mNarrowInstanceRDCHandler.mId; }

  static NarrowInstance mNarrowInstanceRDCHandler;  ///< RDCHandler's identity

 protected:
  /// Works on the datum of a pass; called by the dispatcher once per pass
  /// while the handler is active. Narrow `data` to the application's class to
  /// reach its fields. It may change the chain (other handlers, labels, flags)
  /// but must neither destroy nor move this handler, nor destroy the
  /// dispatcher. The base version does nothing.
  virtual void Process(RDCData* data);

  RDCDispatcher* mDispatcher;  ///< given at construction; borrowed; may be null; used only to check labels
  Tevrin33::KXString mLabel;   ///< the name within the chain; empty at construction
  bool mActive;                ///< whether passes reach the handler; false at construction

  friend class RDCDispatcher;
};

/// A chain of handlers (and possibly other nodes) from the List::Left end to
/// the List::Right end.
///
/// Owns its entries and its section, never its nodes: destroying it cuts the
/// remaining nodes loose without destroying them. Nodes that do not narrow to
/// RDCHandler are passed over by Find and Process and count as positions for
/// the reordering operations. Not copyable.
class TEVRIN_EXPORT RDCDispatcher : public ANIList {
 public:
  /// An empty chain, guarded by a section from `factory` when one is given;
  /// the factory must outlive the dispatcher.
  explicit RDCDispatcher(CriticalSectionFactory* factory = nullptr);
  /// Cuts every node loose, frees the entries and gives the section back.
  /// Destroys no handler. Not virtual. Must not run during a pass.
  ~RDCDispatcher();
  RDCDispatcher(const RDCDispatcher&) = delete;
  RDCDispatcher& operator=(const RDCDispatcher&) = delete;

  /// The left-most handler whose label equals `label`, active or not; null
  /// when none does. The empty label finds the left-most unlabelled handler.
  TEVRIN_NODISCARD("Find only looks the handler up; it changes nothing")
  RDCHandler* Find(const Tevrin33::KXString& label);

  /// One pass: from the left end, each handler that is active when the walk
  /// reaches it gets `data` with its continue flag first reset to the
  /// default; the pass ends after the first handler that leaves the flag
  /// false, or after the right-most node. Handlers may change the chain while
  /// it runs (see RDCHandler::Process); the walk follows its current state,
  /// so handlers that keep moving one another to the right of the running
  /// one on every call keep the pass going for as long as they do.
  /// Writes only the continue flag, and only just before calling a handler. A
  /// null `data` does nothing.
  void Process(RDCData* data);

  /// Moves the handler labelled `a` to stand immediately before the one
  /// labelled `b` when it stands to the right of it; otherwise nothing. A
  /// label that names several handlers (only the empty one can) names the
  /// left-most of them.
  void Order(const Tevrin33::KXString& a, const Tevrin33::KXString& b);
  /// Moves the handler labelled `a` to stand immediately after the one
  /// labelled `b`; nothing when it already does. Several handlers under one
  /// label: the left-most.
  void PlaceAfter(const Tevrin33::KXString& a, const Tevrin33::KXString& b);
  /// Moves the handler labelled `a` to stand immediately before the one
  /// labelled `b`; nothing when it already does. Several handlers under one
  /// label: the left-most.
  ///
  /// For all three: when either label names no handler, or both name the
  /// same one, nothing changes. A move enters the section twice (unlink,
  /// relink); when relinking fails to allocate, std::bad_alloc reaches the
  /// caller and the handler is left in no chain (as a cut-loose handler is),
  /// the rest of the chain in order. Must not move the handler whose Process
  /// is running.
  void PlaceBefore(const Tevrin33::KXString& a, const Tevrin33::KXString& b);
};

/// A handler whose work is a callable taking a `T&`, so that a handler can be
/// a lambda; T is a data class (derived from RDCData, with its own identity).
///
/// A pass calls the callable with the datum narrowed to T (NarrowTo). A datum
/// that is no T passes the handler by: the handler lets the pass go on, as
/// though it were not in the chain, whatever the datum's default. The callable
/// stops a pass as any handler does, with `Continue(false)` on the datum, and
/// follows the rules of RDCHandler::Process (it must neither destroy nor move
/// its own handler, nor destroy the dispatcher).
///
/// Otherwise it is an ordinary RDCHandler: it has no identity of its own (it
/// narrows as RDCHandler, and its template instances add no statics), and it
/// is found, reordered, deactivated and cut loose like any other. The label
/// is given at construction; a label that the chain refuses leaves the handler
/// inactive (IsActive() false), as Activate(label) does. MakeHandler builds
/// one around a lambda, keeping the lambda's own type; handlers that must
/// share one type (to be kept in one container) name a
/// `std::function<void(T&)>` as Callable. Not copyable.
template <class T, class Callable>
class CallableHandler : public RDCHandler {
  static_assert(std::is_base_of<RDCData, T>::value, "CallableHandler<T>: T must derive from RDCData");
  static_assert(TevrinDetail::HasNarrowIdentity<T>::value,
                "CallableHandler<T>: T needs a static int GetNarrowInstanceID()");
  static_assert(std::is_invocable<Callable&, T&>::value && !std::is_member_object_pointer<Callable>::value,
                "CallableHandler<T>: the callable must take a T&");

 public:
  /// Links the handler in at the `side` end of `dispatcher`'s chain, as
  /// RDCHandler does, keeps `callable`, and activates the handler under
  /// `label` (Activate(label)). When storing the callable throws, the handler
  /// is unlinked again and the exception reaches the caller.
  CallableHandler(RDCDispatcher* dispatcher, List::Side side, const Tevrin33::KXString& label,
                  Callable callable)
      : RDCHandler(dispatcher, side), mCallable(std::move(callable)) {
    Activate(label);
  }

 protected:
  /// Calls the callable with the datum as a T (a member function of T is
  /// called on it); lets other data go on.
  void Process(RDCData* data) override {
    T* datum = NarrowTo<T>(data);
    if (datum == nullptr) {
      data->Continue(true);
    } else if constexpr (std::is_member_function_pointer<Callable>::value) {
      (datum->*mCallable)();
    } else {
      mCallable(*datum);
    }
  }

 private:
  Callable mCallable;  ///< the handler's work
};

/// A CallableHandler that keeps `callable`'s own type (a lambda's, say):
/// `auto count = MakeHandler<LineData>(&chain, List::Right, "count", [&](LineData& line) { ... });`
/// The result is built in place (the handler cannot be copied or moved).
/// Dropping it is a warning: the temporary handler would link in and straight
/// out again, its callable never called.
/// \relates CallableHandler
template <class T, class Callable>
TEVRIN_NODISCARD("the handler leaves the chain when the result is destroyed: keep it in a variable")
CallableHandler<T, typename std::decay<Callable>::type> MakeHandler(RDCDispatcher* dispatcher,
                                                                    List::Side side,
                                                                    const Tevrin33::KXString& label,
                                                                    Callable&& callable) {
  return CallableHandler<T, typename std::decay<Callable>::type>(dispatcher, side, label,
                                                                 std::forward<Callable>(callable));
}

#endif  // TEVRIN_DISPATCH_H
