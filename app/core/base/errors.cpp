#include "app/core/base/errors.h"

#include "app/l10n/app_localizations.h"

AppError::AppError(const QString& text) : std::runtime_error(text.toStdString()) {}

std::optional<QString> AppError::localizedText(const AppLocalizations&) const {
    return std::nullopt;
}

StateError::StateError(QString message)
    : AppError(QStringLiteral("Bad state: ") + message), message_(std::move(message)) {}

std::optional<QString> StateError::localizedText(const AppLocalizations& l10n) const {
    if (message_ == QLatin1String("No server addresses")) return l10n.noServerAddresses();
    return l10n.badState(message_);
}

std::optional<QString> TimeoutError::localizedText(const AppLocalizations& l10n) const {
    return l10n.serverNotResponding();
}

std::optional<QString> SocketError::localizedText(const AppLocalizations& l10n) const {
    return l10n.serverUnreachable();
}

FamilyError::FamilyError(const char* className, QString problemName, std::optional<QString> detail)
    : AppError(format(className, problemName, detail)), problemName_(std::move(problemName)),
      detail_(std::move(detail)) {}

QString FamilyError::format(const char* className, const QString& problemName,
                            const std::optional<QString>& detail) {
    QString text = QString::fromLatin1(className) + QLatin1Char('(') + problemName;
    if (detail) text += QStringLiteral(": ") + *detail;
    return text + QLatin1Char(')');
}
