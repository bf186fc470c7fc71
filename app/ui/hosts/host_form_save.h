// Saving the host form as one step that either happens whole or leaves nothing behind: the edited record,
// the host list, "hosts.json" and the stored password are as they were when the save fails.
#pragma once

#include "app/core/hosts/host.h"

#include <QCoro/QCoroTask>
#include <optional>

class AppState;
struct HostFormFields;

// Applies `fields` to `record` (the edited host; null makes a new one) and stores it with AppState::upsert,
// the password as the host's secret when given. Returns the saved record. On failure the record, the host
// list and the secret are put back, and the error is rethrown.
QCoro::Task<HostPtr> saveHostForm(AppState& state, HostPtr record, HostFormFields fields,
                                  std::optional<QString> password);
