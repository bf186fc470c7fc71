/*
 * Reads, writes and interprets the user's settings. load starts from defaults and reads the file
 * through loadOrSetAside. When that yields a set-aside copy, load starts over from defaults and
 * takes the members a salvage finds whole; when only some keys are wrong-typed, it keeps their
 * defaults and copies the file aside. update applies a change, runs the service hooks, notifies
 * and then writes the whole JSON. toJson and readJson use the same key names, and the name helpers
 * map the enums to their stored strings.
 */
#include "app/state/app_settings.h"

#include "app/core/base/diag.h"
#include "app/core/base/json_file.h"
#include "app/core/base/json_text.h"
#include "app/core/base/store_write.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

std::string s(const QString& v) {
    return v.toStdString();
}

} // namespace

QString themeModeName(ThemeMode m) {
    switch (m) {
    case ThemeMode::system:
        return QStringLiteral("system");
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    }
    return {};
}

QString cursorShapeName(CursorShape c) {
    switch (c) {
    case CursorShape::block:
        return QStringLiteral("block");
    case CursorShape::underline:
        return QStringLiteral("underline");
    case CursorShape::verticalBar:
        return QStringLiteral("verticalBar");
    }
    return {};
}

QStringList AppSettings::defaultBarKeys() {
    return {"esc",  "ctrl",  "alt",   "tab",  "bksp", "left", "up",   "down", "right",
            "pipe", "tilde", "slash", "dash", "home", "end",  "pgup", "pgdn", "ctrlc"};
}

AppSettings::AppSettings(QString file, std::vector<ServiceHook> hooks)
    : file_(std::move(file)), hooks_(std::move(hooks)) {}

// Each hook runs in order, given this object.
void AppSettings::handToServices() const {
    for (const auto& h : hooks_)
        h(*this);
}

// Any other text is returned unchecked; resolveAppLocale decides what it means.
std::optional<QString> AppSettings::locale() const {
    if (language == QLatin1String("system")) return std::nullopt;
    return language;
}

uint32_t AppSettings::accentColor() const {
    // The index is clamped: an accent of 7 picks the last colour, and -1 picks the first.
    return accentColors[std::clamp<int64_t>(accent, 0, 4)];
}

const TerminalTheme& AppSettings::terminal() const {
    // An unknown theme key falls back to the first theme in terminalThemes().
    if (const auto* t = terminalThemeByKey(terminalTheme)) return *t;
    return terminalThemes().front().second;
}

// A name that is given but unknown falls back to the user's own theme, not straight to the first.
const TerminalTheme& AppSettings::terminalFor(const std::optional<QString>& name) const {
    if (name)
        if (const auto* t = terminalThemeByKey(*name)) return *t;
    return terminal();
}

// ordered_json keeps insertion order, so the file lists the keys in the order written here.
nlohmann::ordered_json AppSettings::toJson() const {
    json j = json::object();
    j["language"] = s(language);
    j["themeMode"] = s(themeModeName(themeMode));
    j["accent"] = accent;
    j["fontSize"] = fontSize;
    j["terminalTheme"] = s(terminalTheme);
    j["cursor"] = s(cursorShapeName(cursor));
    j["keepAwake"] = keepAwake;
    j["appLock"] = appLock;
    j["lockMethod"] = s(lockMethod);
    j["lockAfter"] = lockAfter;
    j["diagShipping"] = diagShipping;
    j["push"] = push;
    j["diagAsked"] = diagAsked;
    j["keyboard"] = s(keyboard);
    json keys = json::array();
    for (const auto& k : barKeys)
        keys.push_back(s(k));
    j["barKeys"] = keys;
    j["barRows"] = barRows;
    j["keyBar"] = keyBar;
    j["altScroll"] = s(altScroll);
    j["tmuxPrefix"] = s(tmuxPrefix);
    j["checkUpdates"] = checkUpdates;
    j["autoInstallUpdates"] = autoInstallUpdates;
    return j;
}

std::string AppSettings::toJsonText() const {
    return jsontext::dump(toJson());
}

QStringList AppSettings::readJson(const std::string& text) {
    QStringList ignored;
    const json doc = jsontext::parse(text);
    if (!doc.is_object()) throw std::runtime_error("settings file is not an object");
    // A missing key and a JSON null both count as absent: the field keeps its value and the key is
    // not reported.
    auto at = [&](const char* key) -> const json* {
        auto it = doc.find(key);
        return it == doc.end() || it->is_null() ? nullptr : &*it;
    };
    auto readText = [&](const char* key, QString& out) {
        if (const json* v = at(key)) {
            if (v->is_string())
                out = QString::fromStdString(v->get<std::string>());
            else
                ignored << QString::fromLatin1(key);
        }
    };
    auto readBool = [&](const char* key, bool& out) {
        if (const json* v = at(key)) {
            if (v->is_boolean())
                out = v->get<bool>();
            else
                ignored << QString::fromLatin1(key);
        }
    };
    auto readInt = [&](const char* key, int64_t& out) {
        if (const json* v = at(key)) {
            // An unsigned value above INT64_MAX would wrap when read as int64_t, so it is reported
            // instead. Floats such as 1.5 fail is_number_integer and are reported too.
            if (v->is_number_integer() &&
                !(v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)))
                out = v->get<int64_t>();
            else
                ignored << QString::fromLatin1(key);
        }
    };
    // Compares the string with each enum value's name. A non-string or unmatched name is reported,
    // and the field keeps its value.
    auto readName = [&](const char* key, auto& out, auto nameOf, auto values) {
        if (const json* v = at(key)) {
            bool found = false;
            if (v->is_string())
                for (auto value : values)
                    if (nameOf(value) == QString::fromStdString(v->get<std::string>())) {
                        out = value;
                        found = true;
                    }
            if (!found) ignored << QString::fromLatin1(key);
        }
    };
    readText("language", language);
    readName("themeMode", themeMode, themeModeName,
             std::array{ThemeMode::system, ThemeMode::light, ThemeMode::dark});
    readInt("accent", accent);
    // Any number, integer or not, is taken; its range is applied only by fontSizeInUse.
    if (const json* v = at("fontSize")) {
        if (v->is_number())
            fontSize = v->get<double>();
        else
            ignored << QStringLiteral("fontSize");
    }
    readText("terminalTheme", terminalTheme);
    readName("cursor", cursor, cursorShapeName,
             std::array{CursorShape::block, CursorShape::underline, CursorShape::verticalBar});
    readBool("keepAwake", keepAwake);
    readBool("appLock", appLock);
    readText("lockMethod", lockMethod);
    readInt("lockAfter", lockAfter);
    readBool("diagShipping", diagShipping);
    readBool("push", push);
    readBool("diagAsked", diagAsked);
    readText("keyboard", keyboard);
    if (const json* v = at("barKeys")) {
        // The list is replaced only when every element is a string. One wrong element keeps the
        // whole current list, and an empty array empties it.
        if (v->is_array() && std::all_of(v->begin(), v->end(), [](const json& i) { return i.is_string(); })) {
            barKeys.clear();
            for (const auto& i : *v)
                barKeys << QString::fromStdString(i.get<std::string>());
        } else {
            ignored << QStringLiteral("barKeys");
        }
    }
    readInt("barRows", barRows);
    readBool("keyBar", keyBar);
    readText("altScroll", altScroll);
    readText("tmuxPrefix", tmuxPrefix);
    readBool("checkUpdates", checkUpdates);
    readBool("autoInstallUpdates", autoInstallUpdates);
    // Keys the file holds but this reader does not know are neither read nor reported.
    return ignored;
}

QCoro::Task<std::unique_ptr<AppSettings>> AppSettings::load(QString file, std::vector<ServiceHook> hooks) {
    // Made before reading so that readJson overwrites the defaults in place.
    auto settings = std::make_unique<AppSettings>(file, hooks);
    if (QFile::exists(file)) {
        // The next update rewrites the whole file, so whatever this load cannot take is copied aside first.
        QStringList ignored;
        AppSettings* read = settings.get();
        // Named, not a temporary inside the co_await: GCC destroys such temporaries twice.
        std::function<QCoro::Task<void>()> readFile = [&ignored, read, file]() -> QCoro::Task<void> {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
            ignored = read->readJson(f.readAll().toStdString());
            co_return;
        };
        std::optional<SetAsideFile> aside = co_await loadOrSetAside(file, readFile);
        if (aside) {
            // A fresh object drops whatever the failed read had already set.
            settings = std::make_unique<AppSettings>(file, hooks);
            // A file cut short or broken inside still gives the settings whose own text is whole.
            QFile f(file);
            const std::optional<SalvagedObject> whole =
                f.open(QIODevice::ReadOnly) ? salvageObject(f.readAll()) : std::nullopt;
            if (whole) {
                const QStringList wrong = settings->readJson(whole->members);
                aside->damaged = true;
                aside->cut = whole->cut;
                // Wrong-typed members of the salvage count as skipped, not kept: with 2 lost, 1
                // wrong and 10 kept, skipped becomes 3 and kept 9.
                aside->skipped = whole->lost + int(wrong.size());
                aside->skippedNames = whole->lostNames + wrong;
                aside->kept = whole->kept - int(wrong.size());
            }
        } else if (!ignored.isEmpty()) {
            // A file that parsed but had wrong-typed keys is still copied aside, because the next
            // update writes defaults over those keys.
            aside = keepAside(file,
                              QStringLiteral("kept defaults for %1").arg(ignored.join(QStringLiteral(", "))),
                              int(ignored.size()));
        }
        settings->setAside_ = std::move(aside);
    }
    // Runs even when no file exists, so the services get the defaults.
    settings->handToServices();
    co_return settings;
}

QCoro::Task<void> AppSettings::update(std::function<void(AppSettings&)> change) {
    // Memory, hooks and listeners change before the write. If the write fails, the task throws
    // with the new values already in force.
    change(*this);
    handToServices();
    emit changed();
    co_await writeJsonAtomicFor(this, file_, toJson());
}

int64_t AppSettings::lockAfterSeconds() const {
    // Clamped to 0 through 86400 seconds: 100000 becomes 86400.
    return std::clamp<int64_t>(lockAfter, 0, 24 * 3600);
}

double AppSettings::fontSizeInUse() const {
    // A NaN or infinite size gives 13; a finite one is clamped, so 30 becomes 22.
    return std::isfinite(fontSize) ? std::clamp(fontSize, minFontSize, maxFontSize) : 13.0;
}
