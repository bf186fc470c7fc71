// The host form's working values and the rules on them, without widgets: what the form starts from, the
// snapshot that tells a changed form from an unchanged one, the field checks, the jump hosts that may be
// chosen, and how the values land on a Host record. Used by HostFormScreen and its tests.
#pragma once

#include "app/core/hosts/host.h"

#include <QString>
#include <optional>
#include <vector>

class AppLocalizations;
class AppState;
class KeyStore;

struct HostFormFields {
    QString name;
    QString addr;
    QString port = QStringLiteral("22");
    QString user;
    QString password;
    AuthMethod auth = AuthMethod::password;
    SessionMode mode = SessionMode::plain;
    bool tmux = false;
    std::optional<QString> keyId;
    std::optional<QString> jumpId;
    std::optional<QString> theme;
    std::vector<PortForwardPtr> forwards; // the host's own forward records, so edits keep identity
    std::vector<SessionTemplate> templates;
    bool forgetFingerprint = false; // "Forget" takes effect with the save, not before

    // The values for editing `host`, or for a new server when it is null.
    static HostFormFields from(const Host* host);
};

// Everything the user can change, as one text; `host` is the edited record (null for a new server).
QString hostFormSnapshot(const HostFormFields& f, const Host* host);

// The address text split at ",", parts trimmed, empty parts dropped, in order.
QStringList parseAddresses(const QString& text);
// A whole number 1..65535 (surrounding blanks and a sign allowed), else none.
std::optional<int> parsePort(const QString& text);

struct HostFormErrors {
    std::optional<QString> addr;
    std::optional<QString> port;
    std::optional<QString> user;
    std::optional<QString> key;
    bool any() const { return addr || port || user || key; }
};
// `keys` may be null (no imported keys).
HostFormErrors checkHostForm(const HostFormFields& f, const KeyStore* keys, const AppLocalizations& l10n);

// The hosts that may be chosen as jump host of `edited` (null for a new server): all saved hosts in order,
// except the host itself and every host whose jump hosts lead back to it, however long the way.
std::vector<HostPtr> jumpCandidates(const AppState& state, const Host* edited);

// Puts the checked values on `host` (the edited record or a new one).
void applyHostForm(const HostFormFields& f, Host& host);
