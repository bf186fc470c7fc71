#include "app/core/base/errors.h"

AppError::AppError(AppErrorCode code, const QString& text)
    : std::runtime_error(text.toStdString()), code_(code) {}

AppError::~AppError() = default;

StateError::StateError(Code code, QString message)
    : AppError(AppErrorCode::state, QStringLiteral("Bad state: ") + message), stateCode_(code),
      message_(std::move(message)) {}

FamilyError::FamilyError(const char* className, QString problemName, std::optional<QString> detail)
    : AppError(format(className, problemName, detail)), problemName_(std::move(problemName)),
      detail_(std::move(detail)) {}

FamilyError::FamilyError(AppErrorCode code, const char* className, QString problemName,
                         std::optional<QString> detail)
    : AppError(code, format(className, problemName, detail)), problemName_(std::move(problemName)),
      detail_(std::move(detail)) {}

QString FamilyError::format(const char* className, const QString& problemName,
                            const std::optional<QString>& detail) {
    QString text = QString::fromLatin1(className) + QLatin1Char('(') + problemName;
    if (detail) text += QStringLiteral(": ") + *detail;
    return text + QLatin1Char(')');
}
