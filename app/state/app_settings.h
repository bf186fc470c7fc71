// The user's 21 settings, kept in "settings.json". Changed only through update(), which applies the change,
// hands the services their copies, notifies listeners and writes the whole file.
#pragma once

#include "app/core/base/damaged_file.h"
#include "app/core/hosts/terminal_themes.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

enum class ThemeMode { system, light, dark };
enum class CursorShape { block, underline, verticalBar };

class AppSettings : public QObject {
    Q_OBJECT
  public:
    static constexpr uint32_t accentColors[5] = {0xFF2EC4B6, 0xFF4F8EF7, 0xFF9B6CF2, 0xFFF2994A, 0xFF6FCF62};
    static QStringList defaultBarKeys();

    // A service that keeps its own copy of a setting: each hook runs at load and after every update.
    using ServiceHook = std::function<void(const AppSettings&)>;

    explicit AppSettings(QString file, std::vector<ServiceHook> hooks = {});

    static QCoro::Task<std::unique_ptr<AppSettings>> load(QString file, std::vector<ServiceHook> hooks = {});
    QCoro::Task<void> update(std::function<void(AppSettings&)> change);

    std::optional<QString> locale() const; // none for "system"
    uint32_t accentColor() const;
    const TerminalTheme& terminal() const;
    const TerminalTheme& terminalFor(const std::optional<QString>& name) const;
    const QString& file() const { return file_; }
    // The copy that load made of a file it could not read in full (the next update rewrites the file).
    const std::optional<SetAsideFile>& setAside() const { return setAside_; }
    // The values as used, whatever the file holds: "lockAfter" within 0 s and a day, "fontSize" within
    // 9 and 22 (13 when not a number).
    static constexpr double minFontSize = 9, maxFontSize = 22;
    int64_t lockAfterSeconds() const;
    double fontSizeInUse() const;

    QString language = QStringLiteral("system");
    ThemeMode themeMode = ThemeMode::system;
    int64_t accent = 0;
    double fontSize = 13.0;
    QString terminalTheme = QStringLiteral("default");
    CursorShape cursor = CursorShape::block;
    bool keepAwake = false;
    bool appLock = false;
    QString lockMethod = QStringLiteral("system");
    int64_t lockAfter = 60;
    bool diagShipping = false;
    bool push = true;
    bool diagAsked = false;
    QString keyboard = QStringLiteral("email");
    QStringList barKeys = defaultBarKeys();
    int64_t barRows = 1;
    bool keyBar = false;
    QString altScroll = QStringLiteral("auto");
    QString tmuxPrefix = QStringLiteral("C-b");
    bool checkUpdates = true;
    bool autoInstallUpdates = true;

    nlohmann::ordered_json toJson() const;
    std::string toJsonText() const;
    // Reads every key on its own: a wrong-typed key keeps its default; returns the keys that were ignored.
    QStringList readJson(const std::string& text);

  signals:
    void changed();

  private:
    void handToServices() const;
    QString file_;
    std::vector<ServiceHook> hooks_;
    std::optional<SetAsideFile> setAside_;
};

QString themeModeName(ThemeMode m);
QString cursorShapeName(CursorShape c);
