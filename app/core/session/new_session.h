// What a tab asks the server agent to create: a new persistent session with an optional name, start
// directory, start command, and a server user to share it with once it exists.
#pragma once

#include <QString>
#include <optional>

struct NewSession {
    std::optional<QString> name;
    std::optional<QString> cwd; // "~/" followed by the name
    bool mkdir = false;         // the agent creates the start directory
    std::optional<QString> cmd;
    std::optional<QString> shareWith;
    bool viewOnly = false; // the user it is shared with may only watch
};
