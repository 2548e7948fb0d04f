// Expressions on lists and nodes that must not compile, each behind its own
// macro; tests/lists/CMakeLists.txt compiles each case alone and expects the
// error to say why.
#include "tevrin/lists.h"

void Refused(ANIList& nodes) {
#if defined(ANILIST_ERASE)
  nodes.Erase(nodes.begin());
#elif defined(ANILIST_ERASE_END)
  nodes.Erase(nodes.end());
#endif
  (void)nodes;
}
