// The work of sending hosts to a new device over the application's own connections (AppState::openClient,
// jump hosts on the way) and its relay.
#pragma once

#include "app/core/link/link_send.h"

class AppState;

LinkSendWork linkSendWorkFor(AppState& state);
