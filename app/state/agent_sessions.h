// A host's agent sessions asked over the connections of the application state: the list and the changes of
// app/core/session/agent_control.h with AppState::openClient as the way to connect.
#pragma once

#include "app/core/session/agent_control.h"

class AppState;

QCoro::Task<std::vector<AgentSessionInfo>> listAgentSessions(AppState& state, std::shared_ptr<Host> host,
                                                             AgentTrustPrompt onTrust = {},
                                                             std::optional<QString> kill = std::nullopt);
QCoro::Task<std::optional<AgentSessionInfo>> controlAgentSession(AppState& state, std::shared_ptr<Host> host,
                                                                 QString id, QString ctl,
                                                                 std::optional<QString> user, bool view,
                                                                 AgentTrustPrompt onTrust = {});
