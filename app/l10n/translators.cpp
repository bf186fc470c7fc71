/*
 * Picks the interface language and puts it into force for the application's catalogue and for Qt's
 * own texts. resolveAppLocale narrows any request to "en" or "pl". installAppTranslators loads
 * both translators, sets the default locale for numbers and dates, and makes the catalogue
 * current. It then swaps the new translators into a process-wide pair of slots.
 */
#include "app/l10n/translators.h"

#include "app/core/base/diag.h"
#include "app/l10n/app_localizations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

struct Installed {
    std::unique_ptr<QTranslator> app;
    std::unique_ptr<QTranslator> qt;
};

Installed& installed() {
    static Installed* i = new Installed; // the translators stay installed until the process ends
    return *i;
}

// The old translator is removed before the new one goes in. A null next leaves the slot empty, so
// a failed load drops the previous language's texts rather than keeping them.
void replace(std::unique_ptr<QTranslator>& slot, std::unique_ptr<QTranslator> next) {
    if (slot) QCoreApplication::removeTranslator(slot.get());
    slot = std::move(next);
    if (slot) QCoreApplication::installTranslator(slot.get());
}

} // namespace

QString resolveAppLocale(const QString& locale) {
    const QString wanted = locale.isEmpty() ? QLocale::system().name() : locale;
    if (!isSupportedLocale(wanted)) return QStringLiteral("en");
    // A supported locale whose language is Polish, such as "pl_PL", gives "pl"; every other case
    // gives "en".
    return QLocale(wanted).language() == QLocale::Polish ? QStringLiteral("pl") : QStringLiteral("en");
}

const AppLocalizations& installAppTranslators(const QString& locale) {
    const QString lang = resolveAppLocale(locale);
    const AppLocalizations& l10n = lookupAppLocalizations(lang);

    auto app = std::make_unique<QTranslator>();
    // A catalogue that fails to load becomes null, so replace only removes the previous one.
    if (!app->load(QStringLiteral(":/i18n/nuvrel_%1.qm").arg(lang))) app.reset();
    auto qt = std::make_unique<QTranslator>();
    const QString qtDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!qt->load(QStringLiteral("qtbase_") + lang, qtDir)) {
        Diag::log(QStringLiteral("Qt translations for %1 not found in %2").arg(lang, qtDir));
        qt.reset();
    }
    // Numbers and dates follow the language; the system's own regional variant when it speaks it.
    const QLocale system = QLocale::system();
    QLocale::setDefault(
        isSupportedLocale(system.name()) && resolveAppLocale(system.name()) == lang ? system : QLocale(lang));
    // Set before the translators are installed, because installing them makes widgets retranslate,
    // and they read AppLocalizations::current().
    AppLocalizations::setCurrent(l10n);
    replace(installed().app, std::move(app));
    replace(installed().qt, std::move(qt));
    return l10n;
}
