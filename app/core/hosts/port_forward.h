// One port forward of a host: its JSON form inside "hosts.json" and the OpenSSH-style text shown in lists.
// Forwards have identity, not value equality: the tunnel runner keys its state by the record itself.
#pragma once

#include <QString>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

enum class ForwardKind { local, remote, dynamic };

QString forwardKindName(ForwardKind k);
std::optional<ForwardKind> forwardKindByName(const QString& name);

struct PortForward {
    ForwardKind kind = ForwardKind::local;
    int l = 0; // listening port
    QString h; // target host; empty for dynamic
    int r = 0; // target port; 0 for dynamic
    bool all = false;
    bool autoStart = true; // "auto"

    nlohmann::ordered_json toJson() const;
    static std::shared_ptr<PortForward> fromJson(const nlohmann::ordered_json& obj);
    QString toString() const;
};

using PortForwardPtr = std::shared_ptr<PortForward>;
