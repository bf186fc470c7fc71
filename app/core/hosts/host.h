// One saved server and its JSON form in "hosts.json". Hosts have identity: screens and the state hold
// shared pointers and edit records in place, then call AppState::persist.
#pragma once

#include "app/core/hosts/port_forward.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

enum class AuthMethod { deviceKey, password, key };
enum class SessionMode { agent, plain };

QString authMethodName(AuthMethod m);
std::optional<AuthMethod> authMethodByName(const QString& name);
QString sessionModeName(SessionMode m);
std::optional<SessionMode> sessionModeByName(const QString& name);

// 16 lower-case hexadecimal characters from 8 bytes of a secure random source.
QString newId();

struct SessionTemplate {
    QString name;
    std::optional<QString> dir;
    std::optional<QString> cmd;

    nlohmann::ordered_json toJson() const;
    static SessionTemplate fromJson(const nlohmann::ordered_json& obj);
};

class Host {
  public:
    Host(QStringList addresses, QString name, QString user, std::optional<QString> id = std::nullopt);

    QString id;
    QString name;
    QStringList addresses;
    int port = 22;
    QString user;
    AuthMethod auth = AuthMethod::deviceKey;
    SessionMode mode = SessionMode::plain;
    bool tmux = false;
    std::optional<QString> fingerprint;
    std::optional<QString> lastSessionId;
    std::optional<QString> terminalTheme;
    std::optional<QString> keyId;
    std::optional<QString> jumpHostId;
    std::vector<PortForwardPtr> forwards;
    std::vector<SessionTemplate> templates;

    nlohmann::ordered_json toJson() const;
    static std::shared_ptr<Host> fromJson(const nlohmann::ordered_json& obj);
};

using HostPtr = std::shared_ptr<Host>;
