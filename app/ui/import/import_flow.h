// The user's side of importing: servers from one source (read, checklist, their key files, new hosts) and
// single private-key files. Started by the host list's "Add server" sheet, the host form and the keys page.
#pragma once

#include "app/core/import/import_source.h"
#include "app/core/keys/key_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AppState;
class QWidget;

// Completes when the import is over; every outcome ends in a message over `context`.
QCoro::Task<void> importServers(QWidget* context, AppState& state, ImportSource source);
// The stored key, or nothing when the passphrase was cancelled or the file could not be read (then said).
QCoro::Task<std::optional<ImportedKey>> importKeyFromPath(QWidget* context, AppState& state, QString path);
// The passphrase typed (possibly empty), or nothing when cancelled.
QCoro::Task<std::optional<QString>> askPassphrase(QWidget* context, QString name, bool retry);
// Stored keys that need their passphrase ask for it in a dialog over `context` (once per run each).
void askKeyPassphrasesOver(QWidget* context, AppState& state);
// Explains key files, lets the user pick one and imports it.
QCoro::Task<std::optional<ImportedKey>> pickAndImportKey(QWidget* context, AppState& state);

// Whether PuTTY's sessions can be read here: the registry export program exists (only on Windows).
bool puttyImportAvailable(const QWidget* context);

// What the key pages say of key files and of the device key, as this device keeps it.
QString keyFileTextFor(const AppState& state);
