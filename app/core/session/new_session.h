// What a tab asks the server agent to create: a new persistent session with an optional name, start
// directory, start command, and a server user to share it with once it exists. Also the rules for the
// names the user types for it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct SessionTemplate;

struct NewSession {
    std::optional<QString> name;
    std::optional<QString> cwd; // "~/" followed by the name
    bool mkdir = false;         // the agent creates the start directory
    std::optional<QString> cmd;
    std::optional<QString> shareWith;
    bool viewOnly = false; // the user it is shared with may only watch

    // A session from a template, named after it: "web", else the first of "web-2", "web-3", ... that is
    // not among `taken`.
    static NewSession fromTemplate(const SessionTemplate& from, const QStringList& taken);
};

// 1 to 32 of letters, digits, ".", "_" and "-", not starting with "-", not ten characters of 0-9 and a-f
// (the agent's own ids look like that) and not only dots (the name also makes the start directory "~/").
bool isValidSessionName(const QString& name);
// A user name on the server: a letter or "_" first, then up to 31 letters, digits, "_", "." or "-",
// optionally ending in "$"; letter case is ignored.
bool isValidServerUser(const QString& user);
