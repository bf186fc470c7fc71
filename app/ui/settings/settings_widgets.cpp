/*
 * These widgets are drawn and wired for the settings page. TerminalPreview reads the scheme and
 * font size from its AppSettings reference on every paint and size query, so refresh only has to
 * ask the layout for a new height and repaint. settingsIcon and terminalThemeSwatch paint into
 * pixmaps of twice their logical size at device pixel ratio 2. AccentDiscs and Segments each put
 * their buttons in an exclusive QButtonGroup and emit chosen with the index or value that was
 * clicked. The checked look otherwise comes from setChosen, which is called from outside.
 */
#include "app/ui/settings/settings_widgets.h"

#include "app/core/hosts/terminal_themes.h"
#include "app/state/app_settings.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int previewRadius = 8;
constexpr int previewPadding = 12;
constexpr int discRadius = 16;
constexpr int discGap = 10;

// The argument carries alpha. fromRgba keeps it, so 0x80FF0000 gives a half-transparent red.
QColor rgb(uint32_t argb) {
    return QColor::fromRgba(argb);
}

// An empty palette entry falls back to the theme's foreground, so a scheme without that colour
// still draws its text.
QColor paletteColor(const TerminalTheme& t, int index) {
    return rgb(t.palette[size_t(index)].value_or(t.foreground));
}

// An unknown key gives the "default" scheme. That lookup is dereferenced without a check, so
// "default" must exist.
const TerminalTheme& themeOr(const QString& key) {
    if (const TerminalTheme* t = terminalThemeByKey(key)) return *t;
    return *terminalThemeByKey(QStringLiteral("default"));
}

// A checkable round button, 32 px square (2 × discRadius), filled with its colour. It takes focus
// by tab or by click.
class Disc : public QAbstractButton {
  public:
    Disc(QColor color, QWidget* parent) : QAbstractButton(parent), color_(color) {
        setCheckable(true);
        setFixedSize(2 * discRadius, 2 * discRadius);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus shows as a 2 px ring in the window text colour, which is the disc's only
        // focus cue.
        p.setPen(hasFocus() ? QPen(palette().color(QPalette::WindowText), 2) : Qt::NoPen);
        p.setBrush(color_);
        // The one-pixel inset keeps the 2 px focus pen inside the widget's rectangle.
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        if (!isChecked()) return;
        QPen pen(Qt::white, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const qreal w = width();
        QPainterPath tick;
        // The tick's points are fractions of the width, which also serve as heights because the
        // disc is square. At 32 px the tick runs from (9.6, 16.64) through (14.4, 21.44) to
        // (23.04, 11.52).
        tick.moveTo(w * 0.3, w * 0.52);
        tick.lineTo(w * 0.45, w * 0.67);
        tick.lineTo(w * 0.72, w * 0.36);
        p.drawPath(tick);
    }

  private:
    QColor color_;
};

} // namespace

TerminalPreview::TerminalPreview(const AppSettings& settings, QWidget* parent)
    : QFrame(parent), settings_(settings) {
    setObjectName(QStringLiteral("terminalPreview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont TerminalPreview::font() const {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The font size in use is rounded to the nearest whole pixel, so 13.5 becomes 14 and 13.4
    // becomes 13.
    f.setPixelSize(int(settings_.fontSizeInUse() + 0.5));
    return f;
}

QSize TerminalPreview::sizeHint() const {
    const QFontMetrics m(font());
    // The height is three line spacings plus the padding at top and bottom. The extra 8 is the 4
    // px inset of the box in paintEvent, above and below. The width of 320 is only a hint, because
    // the size policy lets it grow.
    return {320, 3 * m.lineSpacing() + 2 * previewPadding + 8};
}

void TerminalPreview::refresh() {
    updateGeometry();
    update();
}

void TerminalPreview::paintEvent(QPaintEvent*) {
    const TerminalTheme& t = settings_.terminal();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset 16 px at the sides and 4 px at the top and bottom.
    const QRectF box = QRectF(rect()).adjusted(16, 4, -16, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(t.background));
    p.drawRoundedRect(box, previewRadius, previewRadius);
    QFont regular = font();
    QFont bold = regular;
    bold.setBold(true);
    const QFontMetrics m(regular);
    struct Run {
        QString text;
        int color; // palette index, -1 for the foreground
        bool bold;
    };
    const std::vector<std::vector<Run>> lines = {
        {{"user@server", 2, true}, {":", -1, false}, {"~/app", 4, true}, {"$ ls", -1, false}},
        {{"README.md  ", -1, false}, {"src/  ", 4, true}, {"deploy.sh", 2, false}},
        {{"error: ", 1, true}, {"warning ", 3, false}, {"ok", 6, false}},
    };
    // The first baseline is the top padding plus the ascent, so the tallest glyphs touch the
    // padding and do not cross it.
    qreal y = box.top() + previewPadding + m.ascent();
    for (const auto& line : lines) {
        qreal x = box.left() + previewPadding;
        for (const Run& run : line) {
            p.setFont(run.bold ? bold : regular);
            p.setPen(run.color < 0 ? rgb(t.foreground) : paletteColor(t, run.color));
            p.drawText(QPointF(x, y), run.text);
            // Each run is measured with its own font, because bold text is wider. Lines still step
            // by the regular font's line spacing.
            x += QFontMetricsF(p.font()).horizontalAdvance(run.text);
        }
        y += m.lineSpacing();
    }
}

QIcon settingsIcon(const QColor& color, int size) {
    // Twice the pixels at ratio 2 keep the logical size at size × size while staying sharp on
    // dense screens.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.translate(c);
    // Eight teeth, one every 45°, so the last rotation brings the painter back to 0. Each tooth
    // spans from 0.46 to 0.26 of size above the centre, and the 0.32 body overlaps their bases.
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-size * 0.08, -size * 0.46, size * 0.16, size * 0.2), 1, 1);
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), size * 0.32, size * 0.32);
    // Clear mode erases the pixmap to transparency instead of painting over it, which punches a
    // hole of radius 0.13 in the gear.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QPointF(0, 0), size * 0.13, size * 0.13);
    p.end();
    return QIcon(pm);
}

QIcon terminalThemeSwatch(const QString& key) {
    const TerminalTheme& t = themeOr(key);
    constexpr int bars = 6, barW = 6, barH = 10, gap = 1, pad = 3;
    // With these constants the swatch is 3·2 + 6·6 + 5·1 = 47 logical pixels wide and 10 + 3·2 =
    // 16 high.
    const int w = pad * 2 + bars * barW + (bars - 1) * gap, h = barH + pad * 2;
    QPixmap pm(w * 2, h * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128, 120), 1));
    p.setBrush(rgb(t.background));
    // The half-pixel offset puts the 1 px outline on pixel centres, so it is not blurred across
    // two pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    p.setPen(Qt::NoPen);
    const QColor colors[bars] = {rgb(t.foreground),  paletteColor(t, 1), paletteColor(t, 2),
                                 paletteColor(t, 3), paletteColor(t, 4), paletteColor(t, 5)};
    for (int i = 0; i < bars; ++i) {
        p.setBrush(colors[i]);
        p.drawRect(QRectF(pad + i * (barW + gap), pad, barW, barH));
    }
    p.end();
    return QIcon(pm);
}

AccentDiscs::AccentDiscs(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("accentDiscs"));
    auto* flow = new QHBoxLayout(this);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(discGap);
    auto* group = new QButtonGroup(this);
    // Five discs, where disc i shows AppSettings::accentColors[i] and has id i in the group.
    for (int i = 0; i < 5; ++i) {
        auto* d = new Disc(rgb(AppSettings::accentColors[i]), this);
        d->setObjectName(QStringLiteral("accent%1").arg(i));
        group->addButton(d, i);
        flow->addWidget(d);
        discs_.push_back(d);
        // The click emits the disc's index. The group's exclusivity has already unchecked the
        // other discs.
        connect(d, &QAbstractButton::clicked, this, [this, i] { emit chosen(i); });
    }
}

// An index outside 0 to 4, such as -1, leaves every disc unchecked.
void AccentDiscs::setChosen(int64_t index) {
    for (size_t i = 0; i < discs_.size(); ++i)
        discs_[i]->setChecked(int64_t(i) == index);
}

QAbstractButton* AccentDiscs::disc(int index) const {
    // Returns null for any index outside the list instead of indexing it.
    return index >= 0 && index < int(discs_.size()) ? discs_[size_t(index)] : nullptr;
}

Segments::Segments(QStringList values, QWidget* parent) : QWidget(parent), values_(std::move(values)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(this);
    for (const QString& v : values_) {
        // Each segment starts as an outlined button with no text until setTexts gives it one.
        auto* b = kit::makeButton({}, kit::ButtonStyle::outlined, this);
        b->setObjectName(QStringLiteral("segment_") + v);
        b->setCheckable(true);
        group->addButton(b);
        row->addWidget(b);
        buttons_.push_back(b);
        connect(b, &QPushButton::clicked, this, [this, v] { emit chosen(v); });
    }
}

void Segments::setTexts(const QStringList& texts) {
    // Only the first min(buttons, texts) pairs are set. Extra texts are ignored, and extra buttons
    // keep their old text.
    for (size_t i = 0; i < buttons_.size() && int(i) < texts.size(); ++i)
        buttons_[i]->setText(kit::escapeMnemonics(texts[int(i)]));
}

void Segments::setChosen(const QString& value) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // A value that is not among values_ leaves every segment unchecked and outlined.
        const bool on = values_[int(i)] == value;
        buttons_[i]->setChecked(on);
        // The chosen segment is filled: the style draws no check mark.
        kit::setButtonStyle(buttons_[i], on ? kit::ButtonStyle::filled : kit::ButtonStyle::outlined);
    }
}

QPushButton* Segments::segment(const QString& value) const {
    // The first segment with that value is returned, or null when there is none.
    const int i = values_.indexOf(value);
    return i >= 0 ? buttons_[size_t(i)] : nullptr;
}
