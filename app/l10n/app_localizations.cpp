/*
 * Builds the two catalogue objects, each owning a QTranslator loaded from a .qm resource, and
 * tracks the one in force through a file-level pointer. text() asks the object's own translator,
 * falls back to the English source and fills %n itself. lookupAppLocalizations creates each
 * language once, keyed by its language code, and never frees it. current() falls back to English
 * until setCurrent has been called.
 */
#include "app/l10n/app_localizations.h"

#include "app/core/base/diag.h"

#include <QLocale>
#include <QTranslator>

namespace {

const char* const context = "AppLocalizations";
const AppLocalizations* currentCatalogue = nullptr;

std::unique_ptr<QTranslator> loadCatalogue(const QString& localeName) {
    auto t = std::make_unique<QTranslator>();
    const QString file = QStringLiteral(":/i18n/nuvrel_%1.qm").arg(localeName);
    // A missing .qm file is only logged; the empty translator is still returned, so text() then
    // shows the English sources.
    if (!t->load(file)) Diag::log(QStringLiteral("message catalogue missing: ") + file);
    return t;
}

} // namespace

AppLocalizations::AppLocalizations(QString localeName, std::unique_ptr<QTranslator> catalogue)
    : localeName_(std::move(localeName)), catalogue_(std::move(catalogue)) {}

AppLocalizations::~AppLocalizations() {
    // Clears the pointer so current() never returns a destroyed catalogue; the objects made by
    // lookupAppLocalizations are never deleted, so this matters only for others.
    if (currentCatalogue == this) currentCatalogue = nullptr;
}

QString AppLocalizations::text(const char* source, const char* disambiguation, int n) const {
    QString out = catalogue_ ? catalogue_->translate(context, source, disambiguation, n) : QString();
    // An empty translation counts as missing, so a text translated to the empty string still shows
    // its source.
    if (out.isEmpty()) out = QString::fromUtf8(source);
    // Done here because QTranslator::translate only picks the plural form and leaves %n in it; for
    // example, "%n servers" with n = 3 and no catalogue entry gives "3 servers".
    if (n >= 0) out.replace(QLatin1String("%n"), QString::number(n));
    return out;
}

const AppLocalizations& AppLocalizations::current() {
    return currentCatalogue ? *currentCatalogue : lookupAppLocalizations(QStringLiteral("en"));
}

void AppLocalizations::setCurrent(const AppLocalizations& l10n) {
    currentCatalogue = &l10n;
}

AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations(QStringLiteral("en"), loadCatalogue("en")) {}
AppLocalizationsPl::AppLocalizationsPl() : AppLocalizations(QStringLiteral("pl"), loadCatalogue("pl")) {}

UnsupportedLocale::UnsupportedLocale(const QString& locale)
    : std::runtime_error(("Unsupported locale: " + locale).toStdString()) {}

namespace {
QLocale::Language languageOf(const QString& locale) {
    // QLocale maps deprecated codes (for example "iw") to their current ones.
    return locale.isEmpty() ? QLocale::AnyLanguage : QLocale(locale).language();
}
} // namespace

bool isSupportedLocale(const QString& locale) {
    const auto lang = languageOf(locale);
    return lang == QLocale::English || lang == QLocale::Polish;
}

const AppLocalizations& lookupAppLocalizations(const QString& locale) {
    // Made on first use and kept for the process: screens hold references to them.
    switch (languageOf(locale)) {
    case QLocale::English: {
        // Made once, thread-safe as a function-local static, and never deleted, so references held
        // by screens stay valid until the process ends.
        static const AppLocalizationsEn* en = new AppLocalizationsEn;
        return *en;
    }
    case QLocale::Polish: {
        static const AppLocalizationsPl* pl = new AppLocalizationsPl;
        return *pl;
    }
    default:
        throw UnsupportedLocale(locale);
    }
}
