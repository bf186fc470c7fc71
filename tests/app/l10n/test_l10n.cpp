// The message catalogue: the compiled Polish catalogue as the program loads it, Polish plural forms, the
// wheel-mode labels, and the pipeline check that every text the code uses (as lupdate extracts it) is in
// both .ts files and translated there.
#include "app/l10n/app_localizations.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_errors.h"
#include "app/l10n/texts_files.h"
#include "app/l10n/texts_link.h"
#include "app/l10n/texts_settings.h"
#include "app/l10n/translators.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

namespace {

// Reads the source tree root from NUVREL_SOURCE_DIR with the local 8-bit encoding; the .ts paths
// and lupdate's include root are built from it.
QString sourceDir() {
    return QString::fromLocal8Bit(qgetenv("NUVREL_SOURCE_DIR"));
}

// One <message> entry as readTs collects it: numerus mirrors the attribute, finished is false only
// for unfinished, vanished or obsolete translations, and forms holds the single translation or
// each numerusform in document order.
struct Message {
    bool numerus = false;
    bool finished = true;
    QStringList forms; // one translation, or the numerus forms
};
using Catalogue = std::map<QString, Message>; // key: context + "|" + source

// Walks the XML as a flat stream: the last <name> seen is the context, each <message> start resets
// the entry, and </message> stores it under context + "|" + source, so the source Copy in context
// AppLocalizations becomes "AppLocalizations|Copy". A failed open or bad XML is recorded as a
// failure, and whatever was read so far is still returned.
Catalogue readTs(const QString& path) {
    QFile f(path);
    // EXPECT rather than ASSERT: a file that won't open yields an empty map, which callers catch
    // with their own emptiness assertions.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&f);
    Catalogue out;
    QString context, source;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                m = Message{};
                // Reset first, so forms and finished from the previous message cannot carry into
                // this one.
                m.numerus = xml.attributes().value("numerus") == QLatin1String("yes");
            } else if (name == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                const auto type = xml.attributes().value("type");
                // An absent type attribute matches none of the three, so such a translation counts
                // as finished.
                m.finished = type != QLatin1String("unfinished") && type != QLatin1String("vanished") &&
                             type != QLatin1String("obsolete");
                // A numerus translation's text is not read here; the numerusform children that
                // follow are appended one by one instead.
                if (!m.numerus) m.forms << xml.readElementText();
            } else if (name == QLatin1String("numerusform")) {
                m.forms << xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // A second entry would never be shown (lrelease keeps the first), whatever it says.
            EXPECT_FALSE(out.count(context + "|" + source))
                << "twice in " << path.toStdString() << ": " << (context + "|" + source).toStdString();
            // A duplicate key still overwrites the map entry; the expectation above has already
            // failed by then.
            out[context + "|" + source] = m;
        }
    }
    // atEnd also turns true on a parse error, which ends the loop early; this reports why.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

// The set of %n and %1 to %9 in a text; order and repeats drop out, so "%1 of %1, %n" gives {%1,
// %n}, and "%10" counts as %1.
QSet<QString> placeholders(const QString& text) {
    QSet<QString> out;
    static const QRegularExpression re(QStringLiteral("%(?:n|[1-9])"));
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured();
    return out;
}

TEST(Catalogue, CompiledPolishCatalogueIsWhatTheProgramLoads) {
    // A Texts view over the looked-up catalogue, giving the methods of three text groups;
    // catalogue() returns the object it was built over, which the address checks below rely on.
    const Texts<CommonTexts, ErrorTexts, SettingsTexts> pl = lookupAppLocalizations("pl");
    EXPECT_EQ(pl.catalogue().localeName(), "pl");
    EXPECT_EQ(pl.commonCopy(), "Kopiuj");
    EXPECT_EQ(pl.diagConsentTitle(), "Dziennik diagnostyczny");
    EXPECT_EQ(pl.hostKeyMismatch("SHA256:a", "SHA256:b"),
              "Klucz serwera się zmienił! Oczekiwano SHA256:a, otrzymano SHA256:b. Połączenie przerwano — to "
              "może być "
              "atak typu man-in-the-middle.");
    // The consent body is paragraphs separated by blank lines, five of them in Polish.
    EXPECT_EQ(pl.diagConsentBody().split("\n\n").size(), 5);
    // An empty reason is shown as "?" inside the parentheses.
    EXPECT_EQ(pl.pairingRejected(""), "serwer odrzucił parowanie (?)");

    const Texts<CommonTexts, ErrorTexts, SettingsTexts> en = lookupAppLocalizations("en");
    EXPECT_EQ(en.commonCopy(), "Copy");
    EXPECT_EQ(en.pairingRejected("nope"), "the server rejected pairing (nope)");
    EXPECT_EQ(en.diagConsentBody().split("\n\n").first(),
              "Should the app send a diagnostic log to your server running the agent?");

    // A region variant, written with _ or -, returns the very object the bare language does, not
    // another instance.
    EXPECT_EQ(&lookupAppLocalizations("pl_PL"), &pl.catalogue());
    EXPECT_EQ(&lookupAppLocalizations("en-GB"), &en.catalogue());
    // Unsupported and empty names throw instead of falling back to English; isSupportedLocale
    // gives the yes/no answer without throwing.
    EXPECT_THROW(lookupAppLocalizations("de"), UnsupportedLocale);
    EXPECT_THROW(lookupAppLocalizations(""), UnsupportedLocale);
    EXPECT_TRUE(isSupportedLocale("pl"));
    EXPECT_FALSE(isSupportedLocale("fr_FR"));
}

// Polish picks one of three forms from n: one for 1, few for endings 2 to 4 except 12 to 14, many
// otherwise. The rows 1, 2, 5, 12 and 22 cover one, few, many, the teen exception, and few again
// after twenty.
TEST(Catalogue, PluralForms) {
    const Texts<FilesTexts, LinkTexts> en = lookupAppLocalizations("en");
    const Texts<FilesTexts, LinkTexts> pl = lookupAppLocalizations("pl");
    const struct {
        int n;
        const char* webPl;
        const char* linkDonePl;
        const char* receivedPl;
        const char* deletePl;
    } cases[] = {
        {1, "„Ola” może otworzyć 1 serwer.", "Wysłano 1 serwer na: Ola.", "Dodano 1 serwer od: Ola",
         "Usunąć 1 elementu?"},
        {2, "„Ola” może otworzyć 2 serwery.", "Wysłano 2 serwery na: Ola.", "Dodano 2 serwery od: Ola",
         "Usunąć 2 elementy?"},
        {5, "„Ola” może otworzyć 5 serwerów.", "Wysłano 5 serwerów na: Ola.", "Dodano 5 serwerów od: Ola",
         "Usunąć 5 elementów?"},
        {12, "„Ola” może otworzyć 12 serwerów.", "Wysłano 12 serwerów na: Ola.", "Dodano 12 serwerów od: Ola",
         "Usunąć 12 elementów?"},
        {22, "„Ola” może otworzyć 22 serwery.", "Wysłano 22 serwery na: Ola.", "Dodano 22 serwery od: Ola",
         "Usunąć 22 elementy?"},
    };
    for (const auto& c : cases) {
        // Tags each failure with n so the failing row is visible.
        SCOPED_TRACE(c.n);
        EXPECT_EQ(pl.webGranted("Ola", c.n), QString::fromUtf8(c.webPl));
        EXPECT_EQ(pl.linkDone("Ola", c.n), QString::fromUtf8(c.linkDonePl));
        // linkReceived takes the count first and the name second, unlike webGranted and linkDone.
        EXPECT_EQ(pl.linkReceived(c.n, "Ola"), QString::fromUtf8(c.receivedPl));
        EXPECT_EQ(pl.sftpDeleteMany(c.n), QString::fromUtf8(c.deletePl));
    }
    EXPECT_EQ(en.webGranted("Ola", 1), "“Ola” can open 1 server.");
    EXPECT_EQ(en.webGranted("Ola", 3), "“Ola” can open 3 servers.");
    EXPECT_EQ(en.linkDone("Ola", 1), "Sent 1 server to Ola.");
    EXPECT_EQ(en.linkReceived(1, "Ola"), "Added 1 server from Ola");
    EXPECT_EQ(en.linkReceived(4, "Ola"), "Added 4 servers from Ola");
    EXPECT_EQ(en.sftpDeleteMany(3), "Delete 3 items?");
    // A name is inserted as it is, even when it looks like a placeholder.
    EXPECT_EQ(pl.linkReceived(2, "%1 %n"), "Dodano 2 serwery od: %1 %n");
}

// Modes match exactly, case included: "Arrows" is not "arrows", and an empty or unknown mode such
// as "wheel" falls back to the Auto label.
TEST(Catalogue, AltScrollLabelNamesEachModeInBothLanguages) {
    struct Case {
        const char* mode;
        const char* en;
        const char* pl;
    } cases[] = {
        {"auto", "Auto", "Auto"},
        {"mouse", "Mouse wheel", "Kółko myszy"},
        {"tmux", "tmux copy-mode", "tmux copy-mode"},
        {"arrows", "Arrow keys", "Klawisze strzałek"},
        {"", "Auto", "Auto"},
        {"Arrows", "Auto", "Auto"},
        {"wheel", "Auto", "Auto"},
    };
    const SettingsTexts en = lookupAppLocalizations("en");
    const SettingsTexts pl = lookupAppLocalizations("pl");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(en.altScrollLabel(c.mode), QString::fromUtf8(c.en));
        EXPECT_EQ(pl.altScrollLabel(c.mode), QString::fromUtf8(c.pl));
    }
}

// Three-way comparison: every text lupdate extracts from app/ must be in both .ts files, every
// English entry must still be used and present in Polish, and each pair must be finished, agree on
// numerus, have the expected form count and keep the source's placeholders.
TEST(Catalogue, EveryTextOfTheCodeIsInBothCataloguesAndTranslated) {
    const Catalogue en = readTs(sourceDir() + "/app/l10n/nuvrel_en.ts");
    const Catalogue pl = readTs(sourceDir() + "/app/l10n/nuvrel_pl.ts");
    // Without this an empty English map would let the loops below pass without checking anything.
    ASSERT_FALSE(en.empty());

    // What the code asks for, as lupdate (the tool behind the update target) finds it in app/.
    QTemporaryDir dir;
    const QString extracted = dir.filePath("extracted.ts");
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // -no-obsolete keeps only texts still in the code, and -I sourceDir lets lupdate resolve
    // includes from the tree root.
    lupdate.start(QStringLiteral("/usr/lib/qt6/bin/lupdate"),
                  {"-silent", "-no-obsolete", "-extensions", "cpp,h", "-I", sourceDir(), sourceDir() + "/app",
                   "-ts", extracted});
    // Waits up to two minutes; merged channels put lupdate's own errors into the failure message
    // on a nonzero exit.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();
    const Catalogue code = readTs(extracted);
    ASSERT_FALSE(code.empty());
    for (const auto& [key, m] : code) {
        EXPECT_TRUE(en.count(key)) << "missing in nuvrel_en.ts: " << key.toStdString();
        EXPECT_TRUE(pl.count(key)) << "missing in nuvrel_pl.ts: " << key.toStdString();
    }

    // Keys come from the English file, so an entry only Polish has is caught by the size check at
    // the end, not here.
    for (const auto& [key, m] : en) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(code.count(key)) << "no longer used by the code";
        // ASSERT, because pl.at below would throw for an absent key.
        ASSERT_TRUE(pl.count(key)) << "missing in Polish";
        const Message& p = pl.at(key);
        EXPECT_TRUE(m.finished && p.finished);
        EXPECT_EQ(p.numerus, m.numerus);
        // English has the forms one and other; Polish one, few and many.
        EXPECT_EQ(m.forms.size(), m.numerus ? 2 : 1);
        EXPECT_EQ(p.forms.size(), p.numerus ? 3 : 1);
        // Everything after the first |, so for "Ctx|a|b" the source is "a|b".
        const QString source = key.section('|', 1);
        // Every form, English and Polish, must be non-empty and carry exactly the source's
        // placeholder set; a plural form that drops %n fails here.
        for (const QString& form : m.forms + p.forms) {
            EXPECT_FALSE(form.isEmpty());
            EXPECT_EQ(placeholders(form), placeholders(source)) << form.toStdString();
        }
        // A plain English translation must equal its source, so loading the English catalogue
        // changes nothing; numerus entries are exempt because they need two forms.
        if (!m.numerus) {
            EXPECT_EQ(m.forms.front(), source) << "the English catalogue shows its sources";
        }
    }
    // Equal sizes, with every English key already found in Polish, mean Polish holds no extra
    // entries.
    EXPECT_EQ(en.size(), pl.size());
}

// installAppTranslators switches the language for the whole process: AppLocalizations::current(),
// texts built without a catalogue, QCoreApplication::translate for both the app's and Qt's own
// contexts, and the default QLocale all follow, and installing en afterwards puts them back.
TEST(Translators, InstallPutsBothCataloguesIntoForce) {
    // Unlike lookupAppLocalizations, resolution never throws: a region is dropped and an
    // unsupported language becomes en.
    EXPECT_EQ(resolveAppLocale("pl"), "pl");
    EXPECT_EQ(resolveAppLocale("en_GB"), "en");
    EXPECT_EQ(resolveAppLocale("de"), "en");

    const AppLocalizations& pl = installAppTranslators("pl");
    EXPECT_EQ(&AppLocalizations::current(), &pl);
    // A default-constructed SettingsTexts reads whatever catalogue is current.
    EXPECT_EQ(SettingsTexts().diagTitle(), "Diagnostyka");
    // Qt's own translations are installed alongside the app's.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Anuluj") << "Qt's own texts";
    EXPECT_EQ(QCoreApplication::translate("AppLocalizations", "Copy"), "Kopiuj");
    EXPECT_EQ(QLocale().language(), QLocale::Polish);

    const AppLocalizations& en = installAppTranslators("en");
    EXPECT_EQ(&AppLocalizations::current(), &en);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    EXPECT_EQ(SettingsTexts().diagTitle(), "Diagnostics");
}

} // namespace
