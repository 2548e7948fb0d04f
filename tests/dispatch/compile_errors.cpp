// SPDX-License-Identifier: MIT
// Narrowings across the data and the handler hierarchies, which must not
// compile, and results that must not be dropped, each behind its own macro;
// tests/dispatch/CMakeLists.txt compiles each case alone and expects the
// error to say why.
#include "tevrin/dispatch.h"

namespace {

class Line : public RDCData {
  TEVRIN_NARROWING_IDENTITY(Line, RDCData);

 public:
  Line() : RDCData(true) {}
};

// A data class without an identity of its own: it would narrow as Line.
class LongLine : public Line {};

}  // namespace

void Refused(RDCData* data, ANINode* node, RDCHandler* handler, RDCDispatcher* chain) {
#if defined(DATUM_TO_HANDLER)
  (void)NarrowTo<RDCHandler>(data);
#elif defined(NODE_TO_DATUM)
  (void)NarrowTo<Line>(node);
#elif defined(HANDLER_TO_DATUM)
  (void)NarrowTo<Line>(handler);
#elif defined(DATUM_WITHOUT_ITS_OWN_IDENTITY)
  (void)NarrowTo<LongLine>(data);
#elif defined(CALLABLE_HANDLER_OF_A_DATUM_WITHOUT_ITS_OWN_IDENTITY)
  CallableHandler<LongLine, void (*)(LongLine&)> callable(nullptr, List::Right, "x", [](LongLine&) {});
// Results that must not be dropped (-Werror makes the warning an error).
#elif defined(DROP_MAKE_HANDLER)
  MakeHandler<Line>(chain, List::Right, "x", [](Line&) {});
#elif defined(DROP_FIND)
  chain->Find("x");
#elif defined(DROP_LABEL)
  handler->GetLabel();
#endif
  (void)data;
  (void)node;
  (void)handler;
  (void)chain;
}
