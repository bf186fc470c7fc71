// The application's own error types. Each carries a fixed English text (what()); describeError turns it
// into a sentence in the user's language through localizedText(). Errors of other areas derive from AppError
// (or from one of the kinds below) and override localizedText() to give their catalogue text.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>
#include <string>

class AppLocalizations;

class AppError : public std::runtime_error {
  public:
    explicit AppError(const QString& text);
    explicit AppError(const std::string& text) : std::runtime_error(text) {}
    explicit AppError(const char* text) : std::runtime_error(text) {}

    QString text() const { return QString::fromUtf8(what()); }
    // The user's-language text; none means "show text()".
    virtual std::optional<QString> localizedText(const AppLocalizations& l10n) const;
};

// A failed consistency check of the program itself; reads "Bad state: " followed by the message.
class StateError : public AppError {
  public:
    explicit StateError(QString message);
    const QString& message() const { return message_; }
    std::optional<QString> localizedText(const AppLocalizations& l10n) const override;

  private:
    QString message_;
};

// Something outside did not answer within its limit.
class TimeoutError : public AppError {
  public:
    explicit TimeoutError(const QString& text) : AppError(text) {}
    std::optional<QString> localizedText(const AppLocalizations& l10n) const override;
};

// A connection could not be made or broke at the socket level.
class SocketError : public AppError {
  public:
    explicit SocketError(const QString& text) : AppError(text) {}
    std::optional<QString> localizedText(const AppLocalizations& l10n) const override;
};

// A family of failures told apart by a problem name: prints as "Name(problem)" or "Name(problem: detail)".
class FamilyError : public AppError {
  public:
    FamilyError(const char* className, QString problemName, std::optional<QString> detail = std::nullopt);
    const QString& problemName() const { return problemName_; }
    const std::optional<QString>& detail() const { return detail_; }

    static QString format(const char* className, const QString& problemName,
                          const std::optional<QString>& detail);

  private:
    QString problemName_;
    std::optional<QString> detail_;
};
