// One server read from an import source (the OpenSSH client configuration or PuTTY's saved sessions), before
// the importer turns it into a host.
#pragma once

#include "app/core/hosts/port_forward.h"

#include <QString>
#include <optional>
#include <vector>

struct ImportedServer {
    QString alias;    // becomes the new host's name
    QString hostName; // the address to connect to
    int port = 22;
    std::optional<QString> user;         // none: the importer uses the local user name
    std::optional<QString> identityFile; // path of the private-key file
    // "SHA256:..." of the key beside it ("<identityFile>.pub"), when that could be read
    std::optional<QString> identityFingerprint;
    std::optional<QString> proxyJump; // comma-separated hops, outermost first
    std::vector<PortForwardPtr> forwards;

    // "user@host:port", the user only when set and the port only when it is not 22.
    QString toString() const;
};
