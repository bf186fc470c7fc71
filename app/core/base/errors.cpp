/*
 * Builds the texts of the application's errors. AppError stores its code and passes the text to
 * std::runtime_error as UTF-8, which text() decodes again. StateError puts "Bad state: " before
 * its message, and FamilyError composes "Name(problem)" or "Name(problem: detail)" through its
 * static format. printableText makes outside text visible by escaping its control characters.
 */
#include "app/core/base/errors.h"

#include <algorithm>

AppError::AppError(AppErrorCode code, const QString& text)
    : std::runtime_error(text.toStdString()), code_(code) {}

QString printableText(const QString& text) {
    auto control = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
    };
    // Text with no control character at all is returned as it is, without building a copy.
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return control(c.unicode()); })) return text;
    QString out;
    // Each escape turns one unit into four or six, so eight spare units cover a couple of escapes
    // before the buffer grows.
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!control(u))
            out += c;
        else if (u < 0x100)
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

AppError::~AppError() = default;

StateError::StateError(Code code, QString message)
    : AppError(AppErrorCode::state, QStringLiteral("Bad state: ") + message), stateCode_(code),
      message_(std::move(message)) {}

// format reads problemName before the field takes it by move, because the base class is always
// initialised before the members.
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
