// What the user reads for each failure of the file manager, in English and Polish: by code, with the path
// as text even where the server's name was not.
#include "app/core/files/fs_error.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "platform/ssh/sftp_protocol.h"

#include <gtest/gtest.h>

namespace {

// Each code's text is checked in both locales through describeError, which takes the localization
// and the error.
TEST(FsErrorText, EveryCodeInBothLanguages) {
    using C = FsError::Code;
    // Most rows share one path, so only the wording differs between them.
    const QString p = QStringLiteral("/srv/a.txt");
    struct Case {
        // Built from a code and a path, plus a second text for caseTwins and io.
        FsError error;
        const char* en;
        const char* pl;
    } cases[] = {
        {{C::notFound, p},
         "No such file or folder: /srv/a.txt",
         "Nie ma takiego pliku ani folderu: /srv/a.txt"},
        {{C::permissionDenied, p}, "Permission denied: /srv/a.txt", "Brak uprawnień: /srv/a.txt"},
        {{C::exists, p}, "Already exists: /srv/a.txt", "Już istnieje: /srv/a.txt"},
        {{C::notAFolder, p}, "Not a folder: /srv/a.txt", "To nie jest folder: /srv/a.txt"},
        {{C::isAFolder, p}, "A folder is in the way: /srv/a.txt", "Na drodze stoi folder: /srv/a.txt"},
        {{C::unsafeName, QStringLiteral("a:b")},
         "This name cannot be used there: a:b",
         "Tej nazwy nie można tam użyć: a:b"},
        {{C::caseTwins, QStringLiteral("C:\\d\\Read.me"), QStringLiteral("READ.ME")},
         "C:\\d\\Read.me and READ.ME differ only in case and cannot share a folder there",
         "C:\\d\\Read.me i READ.ME różnią się tylko wielkością liter i nie mogą być tam w jednym folderze"},
        {{C::emptyTarget, p}, "No destination folder was chosen", "Nie wybrano folderu docelowego"},
        {{C::sizeMismatch, p},
         "The copy of /srv/a.txt came out at a different size; it was not kept",
         "Kopia /srv/a.txt ma inny rozmiar niż oryginał; nie została zachowana"},
        {{C::connectionLost, p},
         "The connection to the server was lost while working on /srv/a.txt",
         "Połączenie z serwerem zostało przerwane podczas pracy na /srv/a.txt"},
        {{C::cancelled, p}, "Cancelled: /srv/a.txt", "Anulowano: /srv/a.txt"},
        {{C::io, p, QStringLiteral("No space left on device")},
         "Cannot use /srv/a.txt: No space left on device",
         "Nie można użyć /srv/a.txt: No space left on device"},
        {{C::notFound, sftp::decodePath("/srv/caf\xE9")},
         "No such file or folder: /srv/caf\xEF\xBF\xBD",
         "Nie ma takiego pliku ani folderu: /srv/caf\xEF\xBF\xBD"},
    };
    // Looked up by language code and held by reference.
    const AppLocalizations& en = lookupAppLocalizations("en");
    const AppLocalizations& pl = lookupAppLocalizations("pl");
    for (const Case& c : cases) {
        // Each failure is labelled with what(), so a failing row can be told apart.
        SCOPED_TRACE(c.error.what());
        // The last row passes a path decoded from bytes that are not UTF-8. The byte shows as
        // U+FFFD, which is "\xEF\xBF\xBD" in the expected UTF-8 text.
        EXPECT_EQ(describeError(en, c.error), QString::fromUtf8(c.en));
        // The io row's detail passes through untranslated in the Polish text.
        EXPECT_EQ(describeError(pl, c.error), QString::fromUtf8(c.pl));
    }
}

} // namespace
