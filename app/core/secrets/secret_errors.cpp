#include "app/core/secrets/secret_errors.h"

#include "app/l10n/app_localizations.h"

namespace {
QString fileText(SecretFileError::Problem problem, const QString& path, const QString& reason) {
    switch (problem) {
    case SecretFileError::Problem::unreadable:
        return QStringLiteral("Cannot read the secrets file %1: %2").arg(path, reason);
    case SecretFileError::Problem::damaged:
        return QStringLiteral("The secrets file %1 is damaged: %2").arg(path, reason);
    case SecretFileError::Problem::unwritable:
        break;
    }
    return QStringLiteral("Cannot write the secrets file %1: %2").arg(path, reason);
}
} // namespace

SecretFileError::SecretFileError(Problem problem, QString path, QString reason)
    : AppError(fileText(problem, path, reason)), problem_(problem), path_(std::move(path)),
      reason_(std::move(reason)) {}

std::optional<QString> SecretFileError::localizedText(const AppLocalizations& l10n) const {
    switch (problem_) {
    case Problem::unreadable:
        return l10n.secretsUnreadable(path_, reason_);
    case Problem::damaged:
        return l10n.secretsDamaged(path_);
    case Problem::unwritable:
        break;
    }
    return l10n.secretsUnwritable(path_, reason_);
}

SecretDamaged::SecretDamaged(QString name)
    : AppError(QStringLiteral("The stored secret \"%1\" is damaged").arg(name)), name_(std::move(name)) {}

std::optional<QString> SecretDamaged::localizedText(const AppLocalizations& l10n) const {
    return l10n.secretDamaged(name_);
}
