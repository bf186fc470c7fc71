/*
 * Builds plain-text labels and three text widgets that size themselves from their own text.
 * plainLabel and setPlainText force Qt::PlainText and turn off link opening, and shortName cuts a
 * string by QString units. ElidedLabel keeps the whole text in full_ and works out the shown,
 * elided text again whenever its width, font or style changes. BalancedLabel searches for the
 * narrowest width that wraps into as few lines as its full width does, and paints there.
 * WrappedText works out its height in a separate QTextDocument set up like its own.
 */
#include "app/ui/kit/plain_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace kit {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    setPlainText(label, text);
    return label;
}

void setPlainText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setText(text);
}

// Sizes are counted in UTF-16 units. Example: with 50 units and maxChars 48, cut is 47, and
// left(47) plus the ellipsis gives 48 units. If index 46 is the high half of a surrogate pair, cut
// drops to 46, so the result is 47 units and the pair stays whole.
QString shortName(const QString& name, int maxChars) {
    if (name.size() <= maxChars) return name;
    int cut = maxChars - 1;
    if (name[cut - 1].isHighSurrogate()) --cut; // never half a character
    return name.left(cut) + QChar(0x2026);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored horizontally: a layout gives the label whatever width it has, not its size hint, and
    // elide() fits the text to that width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    // An unchanged text is skipped only while something is shown. When the shown text is empty
    // (nothing set yet, or elided away at zero width), it is elided again.
    if (text == full_ && !QLabel::text().isEmpty()) return;
    full_ = text;
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    // A width of 0 lets a layout shrink the label to nothing. The text is then elided away, and
    // the tooltip still holds it.
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics m(font());
    const QMargins c = contentsMargins();
    // Asks for the full text's advance plus margins, so a layout with room shows it whole.
    return {m.horizontalAdvance(full_) + c.left() + c.right() + 2 * margin(), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Each new width needs a new elided text.
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Font and style changes alter the metrics that elidedText measures with.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidedLabel::elide() {
    // margin() applies on both sides. A negative room is clamped to 0 on the next line.
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, room));
    if (shown != QLabel::text()) QLabel::setText(shown);
    // The tooltip is empty when the text fits, and holds the whole text when it was cut.
    setToolTip(shown == full_ ? QString() : full_);
}

BalancedLabel::BalancedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
}

// Binary search over widths 1..width for the smallest one whose wrapped height is no more than the
// height at the full width. fits always meets that height and narrower is the lower bound, so they
// meet at the answer. Example: text taking 2 lines at 300 and 3 lines below 180 gives 180. For
// width of 1 or less the loop does not run and width comes back unchanged.
int BalancedLabel::balancedWidth(int width) const {
    const QFontMetrics m = fontMetrics();
    const QString shown = text();
    // The way the style lays out a label's plain text.
    const auto height = [&](int w) {
        // A height of 1<<20 keeps the bounding rect from clipping, so only the wrap width decides
        // the height.
        return m.boundingRect(QRect(0, 0, w, 1 << 20), Qt::AlignCenter | Qt::TextWordWrap, shown).height();
    };
    const int lines = height(width);
    int fits = width, narrower = 1;
    while (narrower < fits) {
        const int mid = narrower + (fits - narrower) / 2;
        if (height(mid) <= lines)
            fits = mid;
        else
            narrower = mid + 1;
    }
    return fits;
}

// Replaces QLabel's painting: only the text is drawn, with the same flags that balancedWidth
// measured with, so the lines break where they were counted.
void BalancedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect room = contentsRect();
    const int w = balancedWidth(room.width());
    // Centres the narrowed box. Example: room 300 wide and w 180 puts it 60 in from the left.
    const QRect box(room.left() + (room.width() - w) / 2, room.top(), w, room.height());
    style()->drawItemText(&p, box, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                          foregroundRole());
}

namespace {
// Matches the 2px focus border that the theme's style sheet gives text fields.
constexpr int focusedBorder = 2; // the theme's border of a focused field
}

WrappedText::WrappedText(const QString& text, QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setPlainText(text);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursorWidth(0); // text to read and select, not to edit: no caret, as in a selectable label
    // Breaks at blanks where it can, and anywhere inside a run with none, such as a long key.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth for the height at the width they assign.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappedText::chrome() const {
    // Uses the thicker of the real frame and the focused border, so gaining focus never needs more
    // height. Example: frameWidth 1 gives 2 * 2 = 4.
    return 2 * std::max(frameWidth(), focusedBorder);
}

int WrappedText::heightForWidth(int width) const {
    // A separate document, so measuring never re-lays out the widget's own. Font, margin and text
    // options are copied so it wraps at the same places.
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(document()->documentMargin());
    measure.setDefaultTextOption(document()->defaultTextOption());
    measure.setPlainText(toPlainText());
    // The text width is at least 1 even when chrome takes all of the given width.
    measure.setTextWidth(std::max(1, width - chrome()));
    // Rounds up so a fractional last line still gets its pixel row.
    return static_cast<int>(std::ceil(measure.size().height())) + chrome();
}

QSize WrappedText::sizeHint() const {
    // As wide as the text on one line; whoever places it narrows it, and it wraps.
    const int margin = static_cast<int>(2 * document()->documentMargin());
    // One line of the whole text plus both document margins and the frame. Its height at that
    // width is then about one line.
    const int w = fontMetrics().horizontalAdvance(toPlainText()) + margin + chrome();
    return {w, heightForWidth(w)};
}

QSize WrappedText::minimumSizeHint() const {
    const int margin = static_cast<int>(2 * document()->documentMargin());
    // At least twelve 'M' widths wide and one line high, plus margins and frame.
    return {fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12 + margin + chrome(),
            fontMetrics().lineSpacing() + margin + chrome()};
}

void WrappedText::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    // Font and style changes alter the hints, so the layout is asked to query them again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
}

QString escapeMnemonics(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

} // namespace kit
