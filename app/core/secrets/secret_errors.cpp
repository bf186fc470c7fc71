/*
 * Builds the messages of the secret-store errors and hands them to AppError with each one's code;
 * the path, reason or name stay on the object for callers to inspect.
 */
#include "app/core/secrets/secret_errors.h"

namespace {
QString fileText(SecretFileError::Problem problem, const QString& path, const QString& reason) {
    switch (problem) {
    case SecretFileError::Problem::unreadable:
        return QStringLiteral("Cannot read the secrets file %1: %2").arg(path, reason);
    case SecretFileError::Problem::damaged:
        return QStringLiteral("The secrets file %1 is damaged: %2").arg(path, reason);
    case SecretFileError::Problem::unwritable:
        // unwritable breaks out to the closing return, which also covers any other value, so every
        // path yields a text.
        break;
    }
    return QStringLiteral("Cannot write the secrets file %1: %2").arg(path, reason);
}
} // namespace

SecretFileError::SecretFileError(Problem problem, QString path, QString reason)
    : AppError(AppErrorCode::secretFile, fileText(problem, path, reason)), problem_(problem),
      path_(std::move(path)), reason_(std::move(reason)) {}

SecretDamaged::SecretDamaged(QString name)
    : AppError(AppErrorCode::secretDamaged, QStringLiteral("The stored secret \"%1\" is damaged").arg(name)),
      name_(std::move(name)) {}
