/*
 * Derives a whole palette and a style sheet from one accent colour and a light or dark choice,
 * then installs both on the application with a proxy style based on Fusion. The platform's own
 * palette and font are stored as application properties on first use, so later themes still judge
 * system brightness and base font sizes from the platform, not from a previous theme. themePalette
 * writes tones of the accent's hue into palette roles. themeStyleSheet and KitStyle read those
 * roles back: Highlight as the primary colour, Mid as outline, PlaceholderText as caption. The two
 * sides must keep to that mapping. applyTheme chains these steps and replaces the sheet only when
 * its text changed.
 */
#include "app/ui/kit/theme.h"

#include "app/ui/kit/styles.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Names of properties on the QApplication object: the stored platform palette, the stored platform
// font, and whether KitStyle has been installed.
const char* const platformPaletteProperty = "kitPlatformPalette";
const char* const platformFontProperty = "kitPlatformFont";
const char* const styledProperty = "kitStyled";

// Saturation of the neutral surfaces relative to the accent: tinted, but nearly grey.
constexpr double neutralChroma = 0.08;
// Twice the neutral saturation, used for Mid, Dark and PlaceholderText, so lines stand out
// slightly more than surfaces.
constexpr double neutralVariantChroma = 0.16;

// A tone (0 black .. 100 white) of the accent's hue.
QColor tone(const QColor& accent, double chroma, int level) {
    // Keeps the accent's hue, scales its saturation by chroma and sets lightness to level / 100.
    // Example: saturation 0.8 with neutralChroma 0.08 gives 0.064, and level 98 gives lightness
    // 0.98. The clamp keeps saturation within 0..1.
    float h = 0, s = 0, l = 0;
    accent.toHsl().getHslF(&h, &s, &l);
    // getHslF reports a hue of -1 for a grey. Its saturation is 0, so the tones stay grey whatever
    // hue is used.
    if (h < 0) h = 0; // achromatic accent
    return QColor::fromHslF(h, std::clamp(static_cast<float>(s * chroma), 0.0f, 1.0f), level / 100.0f)
        .toRgb();
}

// `over` laid over `under` with the given opacity, as an opaque colour.
QColor blend(const QColor& over, const QColor& under, double opacity) {
    // Mixes each channel linearly and rounds to the nearest integer; alpha is ignored. Example:
    // over 255, under 0, opacity 0.45 gives 114.75 + 0.5, which truncates to 115.
    auto mix = [opacity](int a, int b) { return static_cast<int>(a * opacity + b * (1.0 - opacity) + 0.5); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                  mix(over.blue(), under.blue()));
}

QString hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}
// The alpha is on a 0..255 scale. Example: 31 / 255 is about 0.12 and 97 / 255 about 0.38, the
// same shares that blend() uses for disabled colours in the palette.
QString rgba(const QColor& c, int alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

void captureBase(QApplication& app) {
    // Before the first theme the application palette and font are still the platform's own.
    if (!app.property(platformPaletteProperty).isValid())
        app.setProperty(platformPaletteProperty, QVariant::fromValue(QGuiApplication::palette()));
    if (!app.property(platformFontProperty).isValid())
        app.setProperty(platformFontProperty, QVariant::fromValue(QGuiApplication::font()));
}

// Fusion, with check boxes and radio buttons drawn from the palette: a frame of the field's lines, filled
// with the accent when on and marked in the accent's text colour.
class KitStyle : public QProxyStyle {
  public:
    KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const bool radio = element == PE_IndicatorRadioButton;
        // Every primitive other than the two indicators is drawn by Fusion unchanged.
        if (!radio && element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QPalette& palette = option->palette;
        const bool on = option->state & State_On;
        const bool partly = option->state & State_NoChange;
        const QColor text = palette.color(QPalette::Text);
        // The frame is the full text colour when focused, otherwise 45% text over base, the same
        // line colour the style sheet gives fields.
        const QColor line =
            option->state & State_HasFocus ? text : blend(text, palette.color(QPalette::Base), 0.45);
        const QColor accent = palette.color(QPalette::Highlight);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Inset by 1px so the 2px pen stays inside the option's rect.
        const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
        // Checked or partly checked: frame and fill in the accent. Unchecked: a line-coloured
        // frame over base.
        painter->setPen(QPen(on || partly ? accent : line, 2));
        painter->setBrush(on || partly ? accent : palette.color(QPalette::Base));
        if (radio) {
            painter->drawEllipse(r);
            if (on) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(palette.color(QPalette::HighlightedText));
                // The dot is inset 30% of the diameter on each side, leaving 40%. Example: 16px
                // gives an inset of 4.8 and a dot of 6.4.
                const qreal inset = r.width() * 0.3;
                painter->drawEllipse(r.adjusted(inset, inset, -inset, -inset));
            }
        } else {
            painter->drawRoundedRect(r, 3, 3);
            QPen mark(palette.color(QPalette::HighlightedText), 2);
            mark.setCapStyle(Qt::RoundCap);
            mark.setJoinStyle(Qt::RoundJoin);
            painter->setPen(mark);
            painter->setBrush(Qt::NoBrush);
            // Maps fractions of the indicator's box to points, so the mark scales with the
            // indicator's size.
            const auto at = [&](qreal x, qreal y) {
                return QPointF(r.left() + x * r.width(), r.top() + y * r.height());
            };
            if (on) {
                const QPointF tick[] = {at(0.22, 0.52), at(0.42, 0.72), at(0.78, 0.30)};
                painter->drawPolyline(tick, 3);
            } else if (partly) {
                painter->drawLine(at(0.25, 0.5), at(0.75, 0.5));
            }
        }
        painter->restore();
    }
};

QString fontSize(const QFont& base, double scale) {
    // A font sized in pixels reports pointSizeF of -1, so the pixel branch is used. Example: 10pt
    // at 1.45 gives "14.5pt", and 13px at 0.9 gives 11.7, which rounds to "12px".
    if (base.pointSizeF() > 0)
        return QString::number(base.pointSizeF() * scale, 'f', 1) + QStringLiteral("pt");
    return QString::number(qRound(base.pixelSize() * scale)) + QStringLiteral("px");
}

} // namespace

ThemeMode themeModeFromName(const QString& name) {
    if (name == QLatin1String("light")) return ThemeMode::light;
    if (name == QLatin1String("dark")) return ThemeMode::dark;
    // Any other name, empty included, means following the system.
    return ThemeMode::system;
}

Brightness resolveBrightness(ThemeMode mode, Brightness system) {
    switch (mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    // Only system mode passes the given brightness through.
    return system;
}

Brightness brightnessOf(const QPalette& palette) {
    // A window colour with lightness below 0.5 counts as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

Brightness systemBrightness(QApplication& app) {
    captureBase(app);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // From Qt 6.5 the platform's colour scheme decides. An unknown scheme falls through to the
    // palette test.
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return Brightness::dark;
    case Qt::ColorScheme::Light:
        return Brightness::light;
    default:
        break;
    }
#endif
    // Judged from the stored platform palette, not the current one, which an earlier theme may
    // have replaced.
    return brightnessOf(app.property(platformPaletteProperty).value<QPalette>());
}

QColor errorColor(Brightness brightness) {
    // Fixed colours for each brightness, not derived from the accent.
    return brightness == Brightness::dark ? QColor(0xFF, 0xB4, 0xAB) : QColor(0xBA, 0x1A, 0x1A);
}

QColor onErrorColor(Brightness brightness) {
    return brightness == Brightness::dark ? QColor(0x69, 0x00, 0x05) : QColor(Qt::white);
}

// Converts each sRGB channel to linear light, weights the channels into a luminance, and returns
// (lighter + 0.05) / (darker + 0.05). This runs from 1 for equal colours to 21 for white against
// black: (1 + 0.05) / (0 + 0.05).
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette themePalette(const QColor& accent, Brightness brightness) {
    const bool dark = brightness == Brightness::dark;
    // n() keeps 8% of the accent's saturation for surfaces and text; nv() keeps 16% for lines and
    // placeholder text.
    auto n = [&](int level) { return tone(accent, neutralChroma, level); };
    auto nv = [&](int level) { return tone(accent, neutralVariantChroma, level); };

    // Full saturation: lightness 80 on dark, 40 on light.
    const QColor primary = tone(accent, 1.0, dark ? 80 : 40);
    const QColor onPrimary = dark ? tone(accent, 1.0, 20) : QColor(Qt::white);
    // Nearly black or nearly white, tinted toward the accent's hue.
    const QColor surface = n(dark ? 6 : 98);
    const QColor onSurface = n(dark ? 90 : 10);

    QPalette p;
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, n(dark ? 10 : 100));
    p.setColor(QPalette::AlternateBase, n(dark ? 14 : 95));
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, n(dark ? 17 : 92));
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::BrightText, errorColor(brightness));
    p.setColor(QPalette::Light, n(dark ? 30 : 100));
    p.setColor(QPalette::Midlight, n(dark ? 22 : 96));
    p.setColor(QPalette::Mid, nv(dark ? 40 : 70));
    p.setColor(QPalette::Dark, nv(dark ? 4 : 50));
    p.setColor(QPalette::Shadow, QColor(Qt::black));
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::LinkVisited, tone(accent, 1.0, dark ? 70 : 30));
    p.setColor(QPalette::ToolTipBase, n(dark ? 90 : 20));
    p.setColor(QPalette::ToolTipText, n(dark ? 20 : 95));
    p.setColor(QPalette::PlaceholderText, nv(dark ? 70 : 40));

    // Disabled text is 38% of onSurface over surface.
    const QColor faded = blend(onSurface, surface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, faded);
    // A disabled field's base matches the window, so the field no longer stands out.
    p.setColor(QPalette::Disabled, QPalette::Base, surface);
    p.setColor(QPalette::Disabled, QPalette::Button, blend(onSurface, surface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, blend(onSurface, surface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, faded);
    return p;
}

QString themeStyleSheet(const QPalette& palette, const QFont& baseFont) {
    // Brightness is read back from the palette's Window colour, so the error colours always match
    // the palette passed in.
    const Brightness brightness = brightnessOf(palette);
    const QColor primary = palette.color(QPalette::Highlight);
    const QColor onPrimary = palette.color(QPalette::HighlightedText);
    const QColor onSurface = palette.color(QPalette::WindowText);
    const QColor outline = palette.color(QPalette::Mid);
    const QColor caption = palette.color(QPalette::PlaceholderText);
    const QColor error = errorColor(brightness);
    const QColor onError = onErrorColor(brightness);
    const QString b = QLatin1String(buttonStyleProperty);
    const QString t = QLatin1String(textRoleProperty);

    // The surface colours name the palette, so a changed palette always re-polishes the widgets.
    QString s = QStringLiteral("/* window %1 base %2 */\n")
                    .arg(hex(palette.color(QPalette::Window)), hex(palette.color(QPalette::Base)));
    // Every kit button gets a transparent 2px border. This reserves the room the focus border
    // takes, so focusing never moves the text.
    s += QStringLiteral(
             "QPushButton[%1] { border: 2px solid transparent; border-radius: 18px; padding: 6px 18px;"
             " min-height: 20px; }\n")
             .arg(b);
    s += QStringLiteral("QPushButton[%1=\"filled\"] { background-color: %2; color: %3; }\n")
             .arg(b, hex(primary), hex(onPrimary));
    s += QStringLiteral("QPushButton[%1=\"filled\"]:hover { background-color: %2; }\n")
             .arg(b, hex(blend(onPrimary, primary, 0.08)));
    s += QStringLiteral("QPushButton[%1=\"filled\"]:pressed { background-color: %2; }\n")
             .arg(b, hex(blend(onPrimary, primary, 0.16)));
    s += QStringLiteral("QPushButton[%1=\"danger\"] { background-color: %2; color: %3; }\n")
             .arg(b, hex(error), hex(onError));
    s += QStringLiteral("QPushButton[%1=\"danger\"]:hover { background-color: %2; }\n")
             .arg(b, hex(blend(onError, error, 0.08)));
    s += QStringLiteral(
             "QPushButton[%1=\"text\"] { background-color: transparent; color: %2; padding: 6px 12px; }\n")
             .arg(b, hex(primary));
    // 1px border plus 7px padding equals the 2px border plus 6px of the other styles, so every
    // style's text sits at the same place.
    s += QStringLiteral("QPushButton[%1=\"outlined\"] { background-color: transparent; color: %2;"
                        " border: 1px solid %3; padding: 7px 19px; }\n")
             .arg(b, hex(primary), hex(outline));
    // Text and outlined buttons share the same hover and pressed tints: the primary colour at
    // alpha 20 and 31.
    for (const char* kind : {"text", "outlined"}) {
        s += QStringLiteral("QPushButton[%1=\"%2\"]:hover { background-color: %3; }\n")
                 .arg(b, QLatin1String(kind), rgba(primary, 20));
        s += QStringLiteral("QPushButton[%1=\"%2\"]:pressed { background-color: %3; }\n")
                 .arg(b, QLatin1String(kind), rgba(primary, 31));
    }
    // Re-states the 18px padding for buttons that are not text buttons.
    s += QStringLiteral("QPushButton[%1]:focus { border: 2px solid %2; padding: 6px 18px; }\n")
             .arg(b, hex(onSurface));
    // Text buttons keep their 12px sides when focused. This rule has the same specificity as the
    // one above and wins only because it comes later.
    s += QStringLiteral("QPushButton[%1=\"text\"]:focus { padding: 6px 12px; }\n").arg(b);
    // The text and outlined rules below have equal specificity and override this one only because
    // they come after it.
    s += QStringLiteral("QPushButton[%1]:disabled { background-color: %2; color: %3; }\n")
             .arg(b, rgba(onSurface, 31), rgba(onSurface, 97));
    s += QStringLiteral("QPushButton[%1=\"text\"]:disabled { background-color: transparent; }\n").arg(b);
    s += QStringLiteral(
             "QPushButton[%1=\"outlined\"]:disabled { background-color: transparent; border-color: %2; }\n")
             .arg(b, rgba(onSurface, 31));
    // Sizes come from the platform font that applyTheme passes in, so applying a theme again never
    // scales an already scaled size.
    s += QStringLiteral("*[%1=\"title\"] { font-size: %2; font-weight: bold; }\n")
             .arg(t, fontSize(baseFont, 1.45));
    s += QStringLiteral("*[%1=\"caption\"] { font-size: %2; color: %3; }\n")
             .arg(t, fontSize(baseFont, 0.9), hex(caption));
    s += QStringLiteral("*[%1=\"error\"] { color: %2; }\n").arg(t, hex(error));

    // The platform style draws frames and indicators a shade darker than the window, which vanishes on a
    // dark surface: fields, choices, boxes and scroll bars take their lines from the palette instead, flat.
    const QString base = hex(palette.color(QPalette::Base));
    // The same 45% mix that KitStyle uses for an unfocused indicator's frame, so fields and check
    // boxes share one line colour.
    const QString line = hex(blend(onSurface, palette.color(QPalette::Base), 0.45));
    s += QStringLiteral("QLineEdit, QAbstractSpinBox, QComboBox, QPlainTextEdit, QTextEdit {"
                        " background-color: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                        " selection-background-color: %4; selection-color: %5; }\n")
             .arg(base, hex(onSurface), line, hex(primary), hex(onPrimary));
    s += QStringLiteral("QLineEdit, QAbstractSpinBox, QComboBox { padding: 3px 8px; }\n");
    // The border grows by 1px and the padding shrinks by 1px, keeping the text in place.
    // Vertically 1 + 3 and 2 + 2 are both 4; horizontally 1 + 8 and 2 + 7 are both 9.
    s += QStringLiteral("QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus, QPlainTextEdit:focus,"
                        " QTextEdit:focus { border: 2px solid %1; padding: 2px 7px; }\n")
             .arg(hex(primary));
    // Multi-line editors take no padding from the focus rule. WrappedText reserves room for this
    // 2px border itself.
    s += QStringLiteral("QPlainTextEdit:focus, QTextEdit:focus { padding: 0px; }\n");
    // A refused value: the field's border in the error colour, focused or not.
    const QString i = QLatin1String(invalidProperty);
    // Only the colour changes, so the border keeps the width of the normal or focused rule.
    s += QStringLiteral("QLineEdit[%1=\"true\"], QAbstractSpinBox[%1=\"true\"], QComboBox[%1=\"true\"],"
                        " QPlainTextEdit[%1=\"true\"], QTextEdit[%1=\"true\"] { border-color: %2; }\n")
             .arg(i, hex(error));
    s += QStringLiteral("QLineEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled { color: %1;"
                        " border-color: %2; }\n")
             .arg(rgba(onSurface, 97), rgba(onSurface, 31));
    s += QStringLiteral("QComboBox::drop-down { border: none; width: 22px; }\n");
    // A plain list under the box: the style's menu-like pop-up, laid over the box, leaves out the list's
    // frame when it sizes itself and so hides its last item behind a scroll arrow.
    s += QStringLiteral("QComboBox { combobox-popup: 0; }\n");
    s += QStringLiteral("QComboBox QAbstractItemView { background-color: %1; color: %2; border: 1px solid %3;"
                        " selection-background-color: %4; selection-color: %5; }\n")
             .arg(base, hex(onSurface), line, hex(primary), hex(onPrimary));
    // Only the size: a sheet that draws the box cannot draw its mark, the application style does both.
    s += QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px; }\n");
    // Thin bars on a transparent track. The arrow buttons are sized to 0 below, leaving just the
    // handle.
    s += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }\n"
                        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }\n");
    s += QStringLiteral("QScrollBar::handle { background-color: %1; border-radius: 4px; margin: 1px; }\n"
                        "QScrollBar::handle:hover { background-color: %2; }\n")
             .arg(rgba(onSurface, 77), rgba(onSurface, 128));
    s += QStringLiteral("QScrollBar::handle:vertical { min-height: 24px; }\n"
                        "QScrollBar::handle:horizontal { min-width: 24px; }\n"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n");
    return s;
}

void applyTheme(QApplication& app, const QColor& accent, ThemeMode mode, Brightness system) {
    // Runs before the first setPalette, while the application palette is still the platform's.
    captureBase(app);
    // KitStyle is installed once; the property records that it is done.
    if (!app.property(styledProperty).toBool()) {
        QApplication::setStyle(new KitStyle);
        app.setProperty(styledProperty, true);
    }
    const QPalette palette = themePalette(accent, resolveBrightness(mode, system));
    QApplication::setPalette(palette);
    // Font sizes always come from the stored platform font, never from the current application
    // font.
    const QString sheet = themeStyleSheet(palette, app.property(platformFontProperty).value<QFont>());
    // An identical sheet is not set again. Because the sheet names the Window and Base colours, a
    // palette change always changes the text.
    if (app.styleSheet() != sheet) app.setStyleSheet(sheet);
}

} // namespace kit
