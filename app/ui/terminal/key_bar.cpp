/*
 * Draws the extra-key bar. setKeys turns the chosen ids into rows through keyBarRows and rebuilds
 * one sideways-scrolling strip of tool buttons per row. The bar is sized at 44 px a row, and zero
 * when there are no rows. A press emits keyPressed with the key's id. The Ctrl and Alt buttons are
 * checkable, but their checked state is always taken from ctrl_ and alt_, which only setLatches
 * changes. showLatches and keyButton find buttons by their object name "key_" plus the id.
 */
#include "app/ui/terminal/key_bar.h"

#include "app/core/hosts/bar_keys.h"
#include "app/ui/kit/plain_text.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// One row: scrolls sideways, also with an ordinary (vertical) mouse wheel.
class KeyStrip : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    // Whichever axis moved more drives the scroll. One standard notch of 120 units moves three
    // single steps (120 / 40). For example, a delta of (0, -120) adds 3 × singleStep, so wheeling
    // down scrolls right. The event is accepted so no parent scrolls as well.
    void wheelEvent(QWheelEvent* event) override {
        const QPoint d = event->angleDelta();
        const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - step * bar->singleStep() / 40);
        event->accept();
    }
};

} // namespace

KeyBar::KeyBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("keyBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Zero height until setKeys gives the bar at least one row.
    setFixedHeight(0);
    // An armed latch is drawn in the primary colour.
    setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 6px; padding: 4px 10px;"
        " background-color: rgba(127, 127, 127, 28); }"
        "QToolButton:hover { background-color: rgba(127, 127, 127, 56); }"
        "QToolButton:pressed { background-color: rgba(127, 127, 127, 96); }"
        "QToolButton:checked { background-color: palette(highlight); color: palette(highlighted-text); }"));
}

KeyBar::~KeyBar() = default;

void KeyBar::setKeys(const QStringList& barKeys, int barRows) {
    const QList<QStringList> rows = keyBarRows(barKeys, barRows);
    // Identical rows skip the rebuild, keeping the existing buttons.
    if (rows == rows_) return;
    rows_ = rows;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Old strips are deleted at once, together with their buttons.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    keys_.clear();

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The generic monospace family comes first, with the system fixed font as fallback, at the
    // size of the bar's own font.
    mono.setFamilies({QStringLiteral("monospace"), mono.family()});
    mono.setPointSizeF(font().pointSizeF());
    for (int r = 0; r < rows.size(); ++r) {
        auto* strip = new KeyStrip(this);
        strip->setObjectName(QStringLiteral("keyBarRow%1").arg(r));
        strip->setFrameShape(QFrame::NoFrame);
        strip->setFocusPolicy(Qt::NoFocus);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // No scroll bar inside the 44 px: the wheel and sideways swipes scroll the strip.
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setWidgetResizable(true);
        strip->setFixedHeight(rowHeight);
        auto* inner = new QWidget(strip);
        auto* h = new QHBoxLayout(inner);
        h->setContentsMargins(4, 2, 4, 2);
        h->setSpacing(4);
        for (const QString& id : rows[r]) {
            auto* key = new QToolButton(inner);
            key->setObjectName(QStringLiteral("key_") + id);
            key->setText(kit::escapeMnemonics(barKeyLabel(id)));
            key->setFont(mono);
            key->setAutoRaise(true);
            // Only ctrl and alt act as latches.
            key->setCheckable(id == QLatin1String("ctrl") || id == QLatin1String("alt"));
            // The terminal keeps the keyboard focus while keys are pressed here.
            key->setFocusPolicy(Qt::NoFocus);
            key->setMinimumWidth(40);
            key->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            // The latch state is the terminal's: a click asks, setLatches shows the answer.
            connect(key, &QToolButton::clicked, this, [this, key, id] {
                // Qt has already toggled the checkable button when clicked arrives; this puts back
                // the stored latch, so the button changes only when the terminal answers through
                // setLatches.
                if (key->isCheckable()) key->setChecked(id == QLatin1String("ctrl") ? ctrl_ : alt_);
                emit keyPressed(id);
            });
            h->addWidget(key);
            keys_.push_back(key);
        }
        h->addStretch(1);
        strip->setWidget(inner);
        layout->addWidget(strip);
    }
    // For example, two rows give 88 px and no rows give 0.
    setFixedHeight(rowHeight * static_cast<int>(rows.size()));
    // New buttons pick up the current latch state.
    showLatches();
}

void KeyBar::setLatches(bool ctrl, bool alt) {
    ctrl_ = ctrl;
    alt_ = alt;
    showLatches();
}

void KeyBar::showLatches() {
    for (QToolButton* key : keys_) {
        if (key->objectName() == QLatin1String("key_ctrl"))
            key->setChecked(ctrl_);
        else if (key->objectName() == QLatin1String("key_alt"))
            key->setChecked(alt_);
    }
}

// A linear search by object name; returns nullptr for an id that is not on the bar.
QToolButton* KeyBar::keyButton(const QString& id) const {
    for (QToolButton* key : keys_)
        if (key->objectName() == QStringLiteral("key_") + id) return key;
    return nullptr;
}
