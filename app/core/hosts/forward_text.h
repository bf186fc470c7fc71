// Port-forward texts as OpenSSH writes them ("[bind:]port" and "host:port"), turned into PortForward
// records. Shared by the OpenSSH configuration reader and the PuTTY saved-sessions reader.
#pragma once

#include "app/core/hosts/port_forward.h"

#include <QString>
#include <optional>

namespace forwardtext {

struct Listen {
    std::optional<QString> bind; // none when the text has no ":"
    int port = 0;                // 0..65535
};

struct Target {
    QString host; // never empty, never a socket path
    int port = 0; // 1..65535
};

// "[bind:]port"; a bracketed bind loses its brackets.
std::optional<Listen> listen(const QString& text);
// "host:port"; the host may be bracketed.
std::optional<Target> target(const QString& text);
// True for "*", "0.0.0.0", "::" and the empty bind; false without a bind.
bool allInterfaces(const std::optional<QString>& bind);
// A forward with auto start on, or null when the texts do not give one. Dynamic forwards take no
// target; the others need one.
PortForwardPtr forward(ForwardKind kind, const QString& listenText, const std::optional<QString>& targetText);

// A decimal integer with an optional sign, as a whole text.
std::optional<qint64> decimal(const QString& text);

} // namespace forwardtext
