// SPDX-License-Identifier: MIT
// The peer handler's out-of-line members (see dispatch_peer.h).
#include "dispatch_peer.h"

#include <utility>  // std::move

PeerHandler::PeerHandler(std::string label) : mLabel(std::move(label)) {}
PeerHandler::~PeerHandler() = default;
void PeerHandler::Process(PeerData* data) { ++data->calls; }
