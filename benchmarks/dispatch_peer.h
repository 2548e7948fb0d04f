// SPDX-License-Identifier: MIT
// dispatch_peer.h - the handler chain's peer: a handler class with one
// virtual Process, kept in a vector and called in a loop.
#ifndef TEVRIN_BENCH_DISPATCH_PEER_H
#define TEVRIN_BENCH_DISPATCH_PEER_H

#include <string>

/// The datum of the peer's pass: the same two flags as RDCData, and a count.
struct PeerData {
  bool go = true;
  bool defaultGo = true;
  unsigned long calls = 0;
};

/// A labelled handler; Process counts the call on the datum.
class PeerHandler {
 public:
  explicit PeerHandler(std::string label);
  virtual ~PeerHandler();
  virtual void Process(PeerData* data);
  const std::string& Label() const { return mLabel; }

 private:
  std::string mLabel;
};

#endif  // TEVRIN_BENCH_DISPATCH_PEER_H
