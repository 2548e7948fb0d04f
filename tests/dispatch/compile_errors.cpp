// SPDX-License-Identifier: MIT
// Narrowings across the data and the handler hierarchies, which must not
// compile, each behind its own macro; tests/dispatch/CMakeLists.txt compiles
// each case alone and expects the error to say why.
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

void Refused(RDCData* data, ANINode* node, RDCHandler* handler) {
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
#endif
  (void)data;
  (void)node;
  (void)handler;
}
