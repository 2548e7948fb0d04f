// SPDX-License-Identifier: MIT
// Handler chain: RDCDispatcher::Process against a loop over
// std::vector<Handler*> calling the same virtual, and Find by label against a
// search of that vector by std::string label.
#include <cstdio>  // std::snprintf
#include <memory>  // std::unique_ptr
#include <string>
#include <vector>

#include "bench_pairs.h"
#include "dispatch_peer.h"
#include "tevrin/dispatch.h"

using Tevrin33::KXString;

namespace {

// Both sides' handlers do the same work: count the call on the datum.
class CountingData : public RDCData {
 public:
  CountingData() : RDCData(true) {}
  unsigned long calls = 0;
};

class CountingHandler : public RDCHandler {
 public:
  explicit CountingHandler(RDCDispatcher* dispatcher) : RDCHandler(dispatcher, List::Right) {}

 protected:
  void Process(RDCData* data) override { ++static_cast<CountingData*>(data)->calls; }
};

// The peer: the same datum fields and the same virtual, without a chain. Its
// Process is defined in another file, so that the loop makes a real call
// rather than one the compiler folds away.
std::string LabelOf(unsigned int i) {
  char text[24];
  std::snprintf(text, sizeof text, "handler-%02u", i);
  return text;
}

struct Chain {
  RDCDispatcher dispatcher;
  std::vector<std::unique_ptr<CountingHandler>> handlers;
  explicit Chain(unsigned int n) {
    for (unsigned int i = 0; i < n; ++i) {
      handlers.emplace_back(new CountingHandler(&dispatcher));
      handlers.back()->Activate(KXString(LabelOf(i).c_str()));
    }
  }
  ~Chain() { handlers.clear(); }  // handlers leave the chain before it goes
};

struct PeerChain {
  std::vector<std::unique_ptr<PeerHandler>> owned;
  std::vector<PeerHandler*> handlers;
  explicit PeerChain(unsigned int n) {
    for (unsigned int i = 0; i < n; ++i) {
      owned.emplace_back(new PeerHandler(LabelOf(i)));
      handlers.push_back(owned.back().get());
    }
  }
};

void ProcessOurs(benchmark::State& state) {
  Chain chain(static_cast<unsigned int>(state.range(0)));
  CountingData data;
  for (auto _ : state) chain.dispatcher.Process(&data);
  if (data.calls != state.iterations() * static_cast<unsigned long>(state.range(0)))
    state.SkipWithError("not every handler was called");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void ProcessPeer(benchmark::State& state) {
  PeerChain chain(static_cast<unsigned int>(state.range(0)));
  PeerData data;
  for (auto _ : state) {
    for (PeerHandler* handler : chain.handlers) {
      data.go = data.defaultGo;
      handler->Process(&data);
      if (!data.go) break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
TEVRIN_PAIR("Dispatch.Process", ProcessOurs, ProcessPeer,
            [](benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(8)->Arg(64); });

// The label of the right-most of 64 handlers, built separately (so equality
// reads the text rather than answering from a shared representation).
void FindOurs(benchmark::State& state) {
  Chain chain(64);
  const KXString wanted(LabelOf(63).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(chain.dispatcher.Find(wanted));
  if (chain.dispatcher.Find(wanted) != chain.handlers.back().get()) state.SkipWithError("wrong handler");
}
void FindPeer(benchmark::State& state) {
  PeerChain chain(64);
  const std::string wanted = LabelOf(63);
  for (auto _ : state) {
    PeerHandler* found = nullptr;
    for (PeerHandler* handler : chain.handlers)
      if (handler->Label() == wanted) {
        found = handler;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}
TEVRIN_PAIR("Dispatch.Find64", FindOurs, FindPeer);

}  // namespace
