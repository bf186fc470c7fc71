// The application's own error types. Each carries a fixed English text (what(), for the log) and a code;
// describeError (app/l10n) turns the code and the error's fields into a sentence in the user's language.
// Errors of other areas derive from AppError (or from one of the kinds below) and pass their own code.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>
#include <string>

// Which of the application's errors this is; each code but `plain` names the class that sets it.
enum class AppErrorCode {
    plain,           // the text is meant for the user as it is (an agent's refusal, a family's problem)
    state,           // StateError
    timeout,         // TimeoutError
    socket,          // SocketError
    hostKeyMismatch, // HostKeyMismatch
    trustDeclined,   // TrustDeclined
    pinRecordDamaged,
    pinLockFailed, // PinLockError
    secretFile,    // SecretFileError
    secretDamaged, // SecretDamaged
    hardwareKey,   // HardwareKeyError
    deviceKey,     // DeviceKeyError
    oldAgent,      // OldAgent
    agentAnswer,   // AgentAnswerError
    files,         // FsError (app/core/files)
    agentMissing,  // AgentMissing
    installFailed, // InstallFailed (app/core/link)
    pairingCode,   // PairingCodeError (app/core/link)
    pairingFailed, // PairingFailed (app/core/link)
    storeFile,     // StoreFileUnusable (damaged_file.h)
};

// Text that came from outside (a server's reason, a file name) as it may go into an error text or the log:
// control characters (C0, DEL, C1) and line separators become visible escapes such as \x1b, so that a line
// stays one line and nothing that shows it acts on them.
QString printableText(const QString& text);

class AppError : public std::runtime_error {
  public:
    explicit AppError(const QString& text) : AppError(AppErrorCode::plain, text) {}
    ~AppError() override;

    AppErrorCode code() const { return code_; }
    QString text() const { return QString::fromUtf8(what()); }

  protected:
    AppError(AppErrorCode code, const QString& text);

  private:
    AppErrorCode code_;
};

// A failed consistency check of the program itself. what() reads "Bad state: " followed by the message
// (English, for the log); the user sees the sentence of its code, never the message.
class StateError : public AppError {
  public:
    enum class Code {
        internal,          // a check of the program failed: nothing the user can change
        noServerAddresses, // a host without addresses was asked to connect
        connectFailed,     // a connect step ended without a connection and without a reason
        noAgentAnswer,     // the agent closed the channel without answering
    };
    // An internal failure.
    explicit StateError(QString message) : StateError(Code::internal, std::move(message)) {}
    StateError(Code code, QString message);
    Code stateCode() const { return stateCode_; }
    const QString& message() const { return message_; }

  private:
    Code stateCode_;
    QString message_;
};

// Something outside did not answer within its limit.
class TimeoutError : public AppError {
  public:
    explicit TimeoutError(const QString& text) : AppError(AppErrorCode::timeout, text) {}
};

// A connection could not be made or broke at the socket level.
class SocketError : public AppError {
  public:
    explicit SocketError(const QString& text) : AppError(AppErrorCode::socket, text) {}
};

// A family of failures told apart by a problem name: prints as "Name(problem)" or "Name(problem: detail)".
class FamilyError : public AppError {
  public:
    FamilyError(const char* className, QString problemName, std::optional<QString> detail = std::nullopt);
    // For a family that describeError tells apart by its own code.
    FamilyError(AppErrorCode code, const char* className, QString problemName,
                std::optional<QString> detail = std::nullopt);
    const QString& problemName() const { return problemName_; }
    const std::optional<QString>& detail() const { return detail_; }

    static QString format(const char* className, const QString& problemName,
                          const std::optional<QString>& detail);

  private:
    QString problemName_;
    std::optional<QString> detail_;
};
