// describeError in both languages: the application's own error kinds, the key-file and secure-storage
// errors matched by class, and anything else by its own text.
#include "app/core/base/errors.h"
#include "app/core/device/hardware_key.h"
#include "app/core/keys/key_errors.h"
#include "app/core/secrets/secret_errors.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "platform/plugins/secure_storage.h"
#include "platform/ssh/ssh_errors.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

class AppEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_errors";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv); // lives for the whole run
    }
};
const auto* const appEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// A family as later areas declare them: a problem name and an optional detail.
class SampleFamilyError : public FamilyError {
  public:
    SampleFamilyError(QString problem, std::optional<QString> detail = std::nullopt)
        : FamilyError("SampleFamilyError", std::move(problem), std::move(detail)) {}
};

struct NotAnException {};

TEST(DescribeError, TableInEnglishAndPolish) {
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* en;
        const char* pl;
    } cases[] = {
        {"state error", [] { throw StateError("connect failed"); }, "Bad state: connect failed",
         "Błędny stan: connect failed"},
        {"no addresses", [] { throw StateError("No server addresses"); },
         "The server has no address — add one in the server's settings",
         "Serwer nie ma adresu — dodaj go w ustawieniach serwera"},
        {"time-out", [] { throw TimeoutError("connect timed out"); },
         "The server doesn't respond — check the address, port and network",
         "Serwer nie odpowiada — sprawdź adres, port i sieć"},
        {"socket", [] { throw SocketError("connection refused"); },
         "Can't reach the server — check the address, port and network",
         "Nie można połączyć się z serwerem — sprawdź adres, port i sieć"},
        {"key format", [] { throw KeyFormatError("unknown cipher"); }, "Unsupported key file: unknown cipher",
         "Nieobsługiwany plik klucza: unknown cipher"},
        {"wrong passphrase", [] { throw KeyWrongPassphrase(); }, "Wrong passphrase", "Błędne hasło klucza"},
        {"passphrase required", [] { throw KeyPassphraseRequired(); }, "Passphrase required",
         "Wymagane hasło klucza"},
        {"secure storage", [] { throw nuvrel::plugins::SecureStorageError("locked"); },
         "The system's credential storage failed: locked", "Systemowy magazyn poświadczeń zawiódł: locked"},
        {"damaged secrets file",
         [] { throw SecretFileError(SecretFileError::Problem::damaged, "/d/secrets.json", "x"); },
         "The secrets file /d/secrets.json is damaged. It was left as it is.",
         "Plik sekretów /d/secrets.json jest uszkodzony. Plik pozostawiono bez zmian."},
        {"hardware key", [] { throw HardwareKeyError("sign: nokey: no device key"); },
         "The hardware key failed: sign: nokey: no device key",
         "Klucz sprzętowy zawiódł: sign: nokey: no device key"},
        {"family prints its problem", [] { throw SampleFamilyError("relay", "timeout"); },
         "SampleFamilyError(relay: timeout)", "SampleFamilyError(relay: timeout)"},
        {"family without detail", [] { throw SampleFamilyError("badPort"); }, "SampleFamilyError(badPort)",
         "SampleFamilyError(badPort)"},
        {"login refused", [] { throw AuthRejected("SSH authentication failed: denied"); },
         "The server rejected the login for this user. Check that the account may log in over SSH "
         "(AllowUsers, "
         "PermitRootLogin) — or pair again as a regular user.",
         "Serwer odrzucił logowanie tego użytkownika. Sprawdź, czy to konto może logować się przez SSH "
         "(AllowUsers, "
         "PermitRootLogin) — albo sparuj ponownie jako zwykły użytkownik."},
        {"login cut off", [] { throw AuthAborted("SSH authentication failed: closed"); },
         "SSH authentication failed: closed", "SSH authentication failed: closed"},
        {"handshake limit", [] { throw SshTimeout("SSH handshake timed out"); },
         "The server did not finish the SSH handshake in time. Check the address and port.",
         "Serwer nie zakończył na czas uzgadniania połączenia SSH. Sprawdź adres i port."},
        {"connect limit", [] { throw SshTimeout("connect to h port 22 failed: timed out"); },
         "The server doesn't respond — check the address, port and network",
         "Serwer nie odpowiada — sprawdź adres, port i sieć"},
        {"connection refused", [] { throw SshError("connect to h port 22 failed: Connection refused"); },
         "Can't reach the server — check the address, port and network",
         "Nie można połączyć się z serwerem — sprawdź adres, port i sieć"},
        {"unknown name", [] { throw SshError("cannot resolve nowhere.invalid: Name or service not known"); },
         "Can't reach the server — check the address, port and network",
         "Nie można połączyć się z serwerem — sprawdź adres, port i sieć"},
        {"other SSH failure", [] { throw SshError("connection closed"); }, "connection closed",
         "connection closed"},
        {"anything else", [] { throw std::runtime_error("socket closed"); }, "socket closed",
         "socket closed"},
        {"not an exception", [] { throw NotAnException(); }, "Unknown error", "Nieznany błąd"},
    };
    const AppLocalizations& en = lookupAppLocalizations("en");
    const AppLocalizations& pl = lookupAppLocalizations("pl");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::exception_ptr error;
        try {
            c.raise();
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(describeError(en, error), QString::fromUtf8(c.en));
        EXPECT_EQ(describeError(pl, error), QString::fromUtf8(c.pl));
    }
    EXPECT_EQ(describeError(en, std::exception_ptr()), "Unknown error");
}

TEST(DescribeError, KeyErrorsAreMatchedByExactClass) {
    // A subclass is not the class of the table: it shows its own text.
    struct SpecialFormat : KeyFormatError {
        SpecialFormat() : KeyFormatError("x") {}
        const char* what() const noexcept override { return "special"; }
    };
    EXPECT_EQ(describeError(lookupAppLocalizations("pl"), SpecialFormat()), "special");
}

TEST(ErrorTexts, FixedEnglishForms) {
    EXPECT_STREQ(StateError("No server addresses").what(), "Bad state: No server addresses");
    EXPECT_EQ(StateError("x").message(), "x");
    EXPECT_EQ(FamilyError::format("PairingCodeError", "missingField", QString("fp")),
              "PairingCodeError(missingField: fp)");
    const SampleFamilyError e("notNuvrel");
    EXPECT_EQ(e.problemName(), "notNuvrel");
    EXPECT_FALSE(e.detail());
}

} // namespace
