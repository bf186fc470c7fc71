// describeError in both languages: the application's errors by code, the SSH layer's by kind (never by
// their English wording), the key-file and secure-storage errors by class, and anything else by its own
// text.
#include "app/core/base/errors.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/device/device_key.h"
#include "app/core/device/hardware_key.h"
#include "app/core/keys/key_errors.h"
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_errors.h"
#include "app/core/session/agent_control.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "platform/plugins/secure_storage.h"
#include "platform/ssh/sftp_client.h"
#include "platform/ssh/ssh_errors.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A family as later areas declare them: a problem name and an optional detail.
class SampleFamilyError : public FamilyError {
  public:
    // The family name is fixed to "SampleFamilyError", which the expected texts show unchanged in
    // both languages.
    SampleFamilyError(QString problem, std::optional<QString> detail = std::nullopt)
        : FamilyError("SampleFamilyError", std::move(problem), std::move(detail)) {}
};

// Thrown to check that a value not derived from std::exception still gets a text.
struct NotAnException {};

// One row: raise must throw, and en and pl are the expected UTF-8 texts.
struct Case {
    const char* name;
    std::function<void()> raise;
    const char* en;
    const char* pl;
};

// Looks up both localizations once and checks every case against both.
void expectTexts(const std::vector<Case>& cases) {
    const AppLocalizations& en = lookupAppLocalizations("en");
    const AppLocalizations& pl = lookupAppLocalizations("pl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured as an exception_ptr so that any thrown type, exception or not, reaches
        // describeError the same way.
        std::exception_ptr error;
        try {
            c.raise();
        } catch (...) {
            error = std::current_exception();
        }
        // A raise that does not throw fails this case and skips its text checks.
        ASSERT_TRUE(error);
        EXPECT_EQ(describeError(en, error), QString::fromUtf8(c.en));
        // Both languages are checked against the same captured exception.
        EXPECT_EQ(describeError(pl, error), QString::fromUtf8(c.pl));
    }
}

// Shared by the socket error, the unresolved and unreachable SSH kinds, and the matching net
// failures.
const char* const unreachableEn = "Can't reach the server — check the address, port and network";
const char* const unreachablePl = "Nie można połączyć się z serwerem — sprawdź adres, port i sieć";
// Covers every time-out except the handshake's: TimeoutError, and the connect, authentication and
// channel limits.
const char* const silentEn = "The server doesn't respond — check the address, port and network";
const char* const silentPl = "Serwer nie odpowiada — sprawdź adres, port i sieć";
// Only the handshake time limit gets this text, whatever its message says.
const char* const handshakeEn =
    "The server did not finish the SSH handshake in time. Check the address and port.";
const char* const handshakePl =
    "Serwer nie zakończył na czas uzgadniania połączenia SSH. Sprawdź adres i port.";
// Both a declined trust prompt and a refused host key give this text.
const char* const untrustedEn = "Server key not trusted — connection cancelled.";
const char* const untrustedPl = "Klucz serwera nie został uznany za zaufany — połączenie anulowano.";
// Only the closed kind picks this text, even when its message reads like another kind's.
const char* const closedEn = "The connection to the server was closed.";
const char* const closedPl = "Połączenie z serwerem zostało zamknięte.";

// A StateError built from a message alone has the internal code and so gets the generic text; the
// text follows the code, and the error's English message is never shown.
TEST(DescribeError, AppErrorsByCode) {
    // The host key mismatch text embeds both fingerprints, while the PIN lock, hardware key,
    // device key and agent answer texts carry the error's own untranslated message.
    expectTexts({
        {"internal state, its English message stays in the log", [] { throw StateError("connect failed"); },
         "Something went wrong in the app — please try again",
         "Coś poszło nie tak w aplikacji — spróbuj ponownie"},
        {"no addresses", [] { throw StateError(StateError::Code::noServerAddresses, "No server addresses"); },
         "The server has no address — add one in the server's settings",
         "Serwer nie ma adresu — dodaj go w ustawieniach serwera"},
        {"the message does not pick the text",
         [] { throw StateError(StateError::Code::internal, "No server addresses"); },
         "Something went wrong in the app — please try again",
         "Coś poszło nie tak w aplikacji — spróbuj ponownie"},
        {"connect without connection or reason",
         [] { throw StateError(StateError::Code::connectFailed, "the connect step gave no connection"); },
         "Connection failed — check the address, port and network",
         "Nie udało się połączyć — sprawdź adres, port i sieć"},
        {"agent without answer", [] { throw StateError(StateError::Code::noAgentAnswer, "no answer"); },
         "The agent on the server did not answer.", "Agent na serwerze nie odpowiedział."},
        {"time-out", [] { throw TimeoutError("connect timed out"); }, silentEn, silentPl},
        {"socket", [] { throw SocketError("connection refused"); }, unreachableEn, unreachablePl},
        {"changed host key", [] { throw HostKeyMismatch("SHA256:old", "SHA256:new"); },
         "The server key has changed! Expected SHA256:old, got SHA256:new. Connection stopped — this may be "
         "a "
         "man-in-the-middle attack.",
         "Klucz serwera się zmienił! Oczekiwano SHA256:old, otrzymano SHA256:new. Połączenie przerwano — to "
         "może być atak typu man-in-the-middle."},
        {"trust declined", [] { throw TrustDeclined(); }, untrustedEn, untrustedPl},
        {"damaged PIN record", [] { throw PinRecordDamaged("salt"); },
         "The stored app PIN is damaged and cannot be checked.",
         "Zapisany PIN aplikacji jest uszkodzony i nie można go sprawdzić."},
        {"PIN lock failure", [] { throw PinLockError("secure random source failed"); },
         "The app lock failed: secure random source failed",
         "Blokada aplikacji zawiodła: secure random source failed"},
        {"unreadable secrets file",
         [] { throw SecretFileError(SecretFileError::Problem::unreadable, "/d/secrets.json", "denied"); },
         "The secrets file /d/secrets.json cannot be read (denied). It was left as it is.",
         "Nie można odczytać pliku sekretów /d/secrets.json (denied). Plik pozostawiono bez zmian."},
        {"damaged secrets file",
         [] { throw SecretFileError(SecretFileError::Problem::damaged, "/d/secrets.json", "x"); },
         "The secrets file /d/secrets.json is damaged. It was left as it is.",
         "Plik sekretów /d/secrets.json jest uszkodzony. Plik pozostawiono bez zmian."},
        {"unwritable secrets file",
         [] { throw SecretFileError(SecretFileError::Problem::unwritable, "/d/secrets.json", "full"); },
         "The secrets file /d/secrets.json cannot be written (full).",
         "Nie można zapisać pliku sekretów /d/secrets.json (full)."},
        {"damaged secret", [] { throw SecretDamaged("push_key"); },
         "The stored secret “push_key” is damaged.", "Zapisany sekret „push_key” jest uszkodzony."},
        {"hardware key", [] { throw HardwareKeyError("sign: nokey: no device key"); },
         "The hardware key failed: sign: nokey: no device key",
         "Klucz sprzętowy zawiódł: sign: nokey: no device key"},
        {"device key", [] { throw DeviceKeyError("Ed25519 signing failed"); },
         "The device key failed: Ed25519 signing failed", "Klucz urządzenia zawiódł: Ed25519 signing failed"},
        {"old agent", [] { throw OldAgent(); },
         "This needs agent 0.1.25 or newer on the server (nuvrel-ssh update).",
         "Do tego potrzebny jest agent w wersji 0.1.25 lub nowszej na serwerze (nuvrel-ssh update)."},
        {"unreadable agent answer", [] { throw AgentAnswerError("payload is not JSON"); },
         "The agent on the server gave an answer the app cannot read (payload is not JSON) — update the "
         "nuvrel-ssh agent.",
         "Agent na serwerze dał odpowiedź, której aplikacja nie potrafi odczytać (payload is not JSON) — "
         "zaktualizuj agenta nuvrel-ssh."},
        {"the agent's own refusal", [] { throw AgentRefused("no such user"); }, "no such user",
         "no such user"},
        {"family prints its problem", [] { throw SampleFamilyError("relay", "timeout"); },
         "SampleFamilyError(relay: timeout)", "SampleFamilyError(relay: timeout)"},
        {"family without detail", [] { throw SampleFamilyError("badPort"); }, "SampleFamilyError(badPort)",
         "SampleFamilyError(badPort)"},
        {"plain", [] { throw AppError(QStringLiteral("ISRG Root X2 cannot be read")); },
         "ISRG Root X2 cannot be read", "ISRG Root X2 cannot be read"},
    });
}

// Every kind, each with a message that names none of them: only the kind decides.
TEST(DescribeError, SshErrorsByKind) {
    // The same message for every kind, so only the kind can decide the text.
    const std::string m = "reworded";
    // Unresolved and unreachable share one text, the four time limits split into the handshake's
    // and the rest, and the local kind quotes its message in parentheses.
    expectTexts({
        {"cancelled", [&] { throw SshError(SshErrorKind::cancelled, m); }, "The connection was cancelled.",
         "Połączenie zostało anulowane."},
        {"name does not resolve", [&] { throw SshError(SshErrorKind::unresolved, m); }, unreachableEn,
         unreachablePl},
        {"refused or unreachable", [&] { throw SshError(SshErrorKind::unreachable, m); }, unreachableEn,
         unreachablePl},
        {"connect limit", [&] { throw SshTimeout(SshErrorKind::connectTimeout, m); }, silentEn, silentPl},
        {"handshake limit", [&] { throw SshTimeout(SshErrorKind::handshakeTimeout, m); }, handshakeEn,
         handshakePl},
        {"authentication limit", [&] { throw SshTimeout(SshErrorKind::authTimeout, m); }, silentEn, silentPl},
        {"channel limit", [&] { throw SshTimeout(SshErrorKind::channelTimeout, m); }, silentEn, silentPl},
        {"handshake failed", [&] { throw SshError(SshErrorKind::handshakeFailed, m); },
         "The SSH handshake with the server failed. Check the address and port.",
         "Uzgadnianie połączenia SSH z serwerem nie powiodło się. Sprawdź adres i port."},
        {"host key refused", [] { throw HostKeyRefused(); }, untrustedEn, untrustedPl},
        {"login refused", [&] { throw AuthRejected(m); },
         "The server rejected the login for this user. Check that the account may log in over SSH "
         "(AllowUsers, PermitRootLogin) — or pair again as a regular user.",
         "Serwer odrzucił logowanie tego użytkownika. Sprawdź, czy to konto może logować się przez SSH "
         "(AllowUsers, PermitRootLogin) — albo sparuj ponownie jako zwykły użytkownik."},
        {"password refused",
         [&] {
             // The password-refused flag on AuthRejected picks a text of its own instead of the
             // login text.
             AuthRejected r(m);
             r.setPasswordRefused(true);
             throw r;
         },
         "The server did not accept the password. Check it and try again.",
         "Serwer nie przyjął hasła. Sprawdź je i spróbuj ponownie."},
        {"login cut off", [&] { throw AuthAborted(m); }, "The connection broke off during login.",
         "Połączenie zostało przerwane podczas logowania."},
        {"login failed", [&] { throw SshError(SshErrorKind::authFailed, m); }, "Login to the server failed.",
         "Logowanie na serwerze nie powiodło się."},
        {"channel refused", [&] { throw SshRequestDenied(SshErrorKind::channelRefused, m); },
         "The server refused to open a channel.", "Serwer odmówił otwarcia kanału."},
        {"forward refused", [&] { throw SshRequestDenied(SshErrorKind::forwardRefused, m); },
         "The server refused the port forward.", "Serwer odmówił przekierowania portu."},
        {"closed", [&] { throw SshError(SshErrorKind::closed, m); }, closedEn, closedPl},
        {"unusable answer", [&] { throw SshError(SshErrorKind::protocol, m); },
         "The server gave an answer the app cannot use.",
         "Serwer dał odpowiedź, której aplikacja nie może użyć."},
        {"this computer, with what failed", [&] { throw SshError(SshErrorKind::local, m); },
         "The connection could not be set up on this computer (reworded).",
         "Nie można przygotować połączenia na tym komputerze (reworded)."},
        {"an SFTP status shows the server's text", [] { throw SftpError(2, "SFTP open: No such file"); },
         "SFTP open: No such file", "SFTP open: No such file"},
        {"a server's control characters and line breaks shown, not acted on",
         [] {
             throw SftpError(4, "SFTP open: \x1b]0;owned\x07gone\r\nforged \xc2\x9b"
                                "31m\xe2\x80\xa8.");
         },
         "SFTP open: \\x1b]0;owned\\x07gone\\x0d\\x0aforged \\x9b31m\\u2028.",
         "SFTP open: \\x1b]0;owned\\x07gone\\x0d\\x0aforged \\x9b31m\\u2028."},
        {"an agent's refusal too", [] { throw AgentRefused(QStringLiteral("no\nsuch\tuser")); },
         "no\\x0asuch\\x09user", "no\\x0asuch\\x09user"},
    });
}

// The texts used to be picked by the start of the English message; a reworded message, or one that only
// looks like another kind's, must not move the user's text.
TEST(DescribeError, EnglishWordingOfTheSshLayerPicksNoText) {
    expectTexts({
        {"handshake limit worded anew",
         [] { throw SshTimeout(SshErrorKind::handshakeTimeout, "kex ran out"); }, handshakeEn, handshakePl},
        {"another limit worded like the handshake's",
         [] { throw SshTimeout(SshErrorKind::authTimeout, "SSH handshake timed out"); }, silentEn, silentPl},
        {"refusal worded anew", [] { throw SshError(SshErrorKind::unreachable, "no route to h:22"); },
         unreachableEn, unreachablePl},
        {"closed connection worded like a connect failure",
         [] { throw SshError(SshErrorKind::closed, "connect to h port 22 failed: reset"); }, closedEn,
         closedPl},
        {"closed connection worded like a name look-up",
         [] { throw SshError(SshErrorKind::closed, "cannot resolve the channel"); }, closedEn, closedPl},
    });
}

// A failure of platform/net keeps its kind on its way into the SSH layer.
TEST(DescribeError, NetFailuresKeepTheirKindInTheSshLayer) {
    using nuvrel::net::NetError;
    using nuvrel::net::NetErrorKind;
    // withSshErrors runs the callable, and each thrown net failure gives the same text as the SSH
    // kind of the same name; the system kind quotes its message like the local kind does.
    expectTexts({
        {"unresolved", [] { withSshErrors([]() -> int { throw NetError(NetErrorKind::unresolved, "x"); }); },
         unreachableEn, unreachablePl},
        {"unreachable",
         [] { withSshErrors([]() -> int { throw NetError(NetErrorKind::unreachable, "x"); }); },
         unreachableEn, unreachablePl},
        {"time limit", [] { withSshErrors([]() -> int { throw nuvrel::net::NetTimeout("x", 110); }); },
         silentEn, silentPl},
        {"cancelled", [] { withSshErrors([]() -> int { throw NetError(NetErrorKind::cancelled, "x"); }); },
         "The connection was cancelled.", "Połączenie zostało anulowane."},
        {"system call",
         [] { withSshErrors([]() -> int { throw NetError(NetErrorKind::system, "poll: x"); }); },
         "The connection could not be set up on this computer (poll: x).",
         "Nie można przygotować połączenia na tym komputerze (poll: x)."},
    });
}

// Key file errors and secure storage errors are matched by class; a std::exception of no known
// class shows its what(), and a thrown value that is no exception shows Unknown error.
TEST(DescribeError, ClassTableAndEverythingElse) {
    expectTexts({
        {"key format", [] { throw KeyFormatError("unknown cipher"); }, "Unsupported key file: unknown cipher",
         "Nieobsługiwany plik klucza: unknown cipher"},
        {"wrong passphrase", [] { throw KeyWrongPassphrase(); }, "Wrong passphrase", "Błędne hasło klucza"},
        {"passphrase required", [] { throw KeyPassphraseRequired(); }, "Passphrase required",
         "Wymagane hasło klucza"},
        {"secure storage", [] { throw nuvrel::plugins::SecureStorageError("locked"); },
         "The system's credential storage failed: locked", "Systemowy magazyn poświadczeń zawiódł: locked"},
        {"anything else", [] { throw std::runtime_error("socket closed"); }, "socket closed",
         "socket closed"},
        {"not an exception", [] { throw NotAnException(); }, "Unknown error", "Nieznany błąd"},
    });
    // An empty exception_ptr also gives Unknown error.
    EXPECT_EQ(describeError(lookupAppLocalizations("en"), std::exception_ptr()), "Unknown error");
}

TEST(DescribeError, KeyErrorsAreMatchedByExactClass) {
    // A subclass is not the class of the table: it shows its own text.
    struct SpecialFormat : KeyFormatError {
        // Built through KeyFormatError, but reports its own what().
        SpecialFormat() : KeyFormatError("x") {}
        const char* what() const noexcept override { return "special"; }
    };
    // The result is "special", not the key-format text, because the match is on the exact class.
    EXPECT_EQ(describeError(lookupAppLocalizations("pl"), SpecialFormat()), "special");
}

TEST(ErrorTexts, FixedEnglishForms) {
    // what() carries the fixed English prefix "Bad state: ", while message() keeps the bare text.
    EXPECT_STREQ(StateError("No server addresses").what(), "Bad state: No server addresses");
    EXPECT_EQ(StateError("x").message(), "x");
    // The one-argument constructor gives Code::internal.
    EXPECT_EQ(StateError("x").stateCode(), StateError::Code::internal);
    // format wraps the problem and the detail as Name(problem: detail).
    EXPECT_EQ(FamilyError::format("PairingCodeError", "missingField", QString("fp")),
              "PairingCodeError(missingField: fp)");
    const SampleFamilyError e("notNuvrel");
    EXPECT_EQ(e.problemName(), "notNuvrel");
    // No detail was given, so detail() is empty.
    EXPECT_FALSE(e.detail());
}

} // namespace
