// Light and dark application themes derived from one accent colour, and applying them to the running
// application. Applying again (every settings change) updates live widgets in place: the palette reaches
// every widget that has not set its own, and the style sheet re-polishes the kit's buttons and texts.
// The Fusion style is used because it draws with the palette on every platform.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;
class QFont;

namespace kit {

enum class Brightness { light, dark };
enum class ThemeMode { system, light, dark };

// "system", "light" or "dark"; anything else is system.
ThemeMode themeModeFromName(const QString& name);
Brightness resolveBrightness(ThemeMode mode, Brightness system);
// The platform's own preference: its colour scheme where Qt reports one, else the lightness of the
// platform palette as it was before the first theme was applied.
Brightness systemBrightness(QApplication& app);
Brightness brightnessOf(const QPalette& palette);

// The contrast ratio of two colours as the accessibility guidelines define it: 1 (the same) to 21.
double contrastRatio(const QColor& a, const QColor& b);

QPalette themePalette(const QColor& accent, Brightness brightness);
QColor errorColor(Brightness brightness);
QColor onErrorColor(Brightness brightness);
QString themeStyleSheet(const QPalette& palette, const QFont& baseFont);

void applyTheme(QApplication& app, const QColor& accent, ThemeMode mode, Brightness system);
inline void applyTheme(QApplication& app, const QColor& accent, ThemeMode mode) {
    applyTheme(app, accent, mode, systemBrightness(app));
}
inline void applyTheme(QApplication& app, const QColor& accent, const QString& themeMode) {
    applyTheme(app, accent, themeModeFromName(themeMode));
}

} // namespace kit
