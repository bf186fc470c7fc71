// The message catalogue: every user-visible text, in English or Polish. Texts are Qt Linguist sources
// (nuvrel_en.ts, nuvrel_pl.ts, compiled to .qm at build time); each catalogue object translates through its
// own translator, so two languages can be used side by side. Screens take the one in force from current().
//
// The texts themselves are read through the classes of the areas that show them (texts_*.h, one per area of
// the interface, texts_common.h for what several share), all in the one context "AppLocalizations".
// Adding a text: one method in its area's header, its tr() call in the area's .cpp, one line in each .ts
// file.
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

class QTranslator;

class AppLocalizations {
  public:
    virtual ~AppLocalizations();
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    // "en" or "pl": the canonical locale name, which also picks the plural rules.
    const QString& localeName() const { return localeName_; }

    // The catalogue the user interface shows now (English until installAppTranslators picks another).
    static const AppLocalizations& current();
    static void setCurrent(const AppLocalizations& l10n);

    // A text of the context "AppLocalizations"; %n is replaced by n when n >= 0. A text missing from the
    // catalogue is shown as its English source.
    QString text(const char* source, const char* disambiguation = nullptr, int n = -1) const;

  protected:
    AppLocalizations(QString localeName, std::unique_ptr<QTranslator> catalogue);

  private:
    QString localeName_;
    std::unique_ptr<QTranslator> catalogue_;
};

class AppLocalizationsEn final : public AppLocalizations {
  public:
    AppLocalizationsEn();
};

class AppLocalizationsPl final : public AppLocalizations {
  public:
    AppLocalizationsPl();
};

class UnsupportedLocale : public std::runtime_error {
  public:
    explicit UnsupportedLocale(const QString& locale);
};

// Whether the catalogue has the language of `locale` ("en", "pl", "pl_PL", "en-GB", ...).
bool isSupportedLocale(const QString& locale);
// The process-wide catalogue for the language of `locale`; throws UnsupportedLocale for any other language.
const AppLocalizations& lookupAppLocalizations(const QString& locale);

// The base of an area's texts: the catalogue they are read from, the one in force unless told. Any
// catalogue converts, so a function that takes an area's texts takes a catalogue as well.
class AreaTexts {
  public:
    AreaTexts(const AppLocalizations& l10n = AppLocalizations::current()) : l10n_(&l10n) {}
    const AppLocalizations& catalogue() const { return *l10n_; }

  protected:
    QString tr(const char* source, const char* disambiguation = nullptr, int n = -1) const {
        return l10n_->text(source, disambiguation, n);
    }

  private:
    const AppLocalizations* l10n_;
};

// The texts of several areas at once, from one catalogue: Texts<CommonTexts, HostsTexts> texts.
template <class First, class... Rest> class Texts : public First, public Rest... {
  public:
    Texts(const AppLocalizations& l10n = AppLocalizations::current()) : First(l10n), Rest(l10n)... {}
    const AppLocalizations& catalogue() const { return First::catalogue(); }
};
