/*
 * Lets the agent-session list and control calls run over the application state. Each wraps
 * AppState::openClient, with the host and trust prompt, in a connector and awaits the
 * connector-based overload.
 */
#include "app/state/agent_sessions.h"

#include "app/state/app_state.h"
#include "platform/ssh/ssh_client.h"

QCoro::Task<std::vector<AgentSessionInfo>> listAgentSessions(AppState& state, std::shared_ptr<Host> host,
                                                             AgentTrustPrompt onTrust,
                                                             std::optional<QString> kill) {
    AppState* s = &state;
    // Only a raw pointer to the state is captured, so the state must outlive every connection the
    // awaited task opens through it.
    AgentOpenClient open = [s, host, onTrust]() { return s->openClient(host, onTrust); };
    auto asking = listAgentSessions(std::move(open), std::move(kill));
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<AgentSessionInfo>> controlAgentSession(AppState& state, std::shared_ptr<Host> host,
                                                                 QString id, QString ctl,
                                                                 std::optional<QString> user, bool view,
                                                                 AgentTrustPrompt onTrust) {
    AppState* s = &state;
    AgentOpenClient open = [s, host, onTrust]() { return s->openClient(host, onTrust); };
    auto asking = controlAgentSession(std::move(open), std::move(id), std::move(ctl), std::move(user), view);
    co_return co_await std::move(asking);
}
