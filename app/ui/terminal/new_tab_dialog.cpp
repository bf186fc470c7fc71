/*
 * Builds the "New tab" chooser. newTabDialog drops null hosts and stacks one HostChoice per
 * remaining host in a scrolling column. Each row's click finishes the dialog with that row's host.
 * HostChoice paints its own row (mode icon, bold name, dimmed user@address) and treats Return and
 * Enter as a click, so the keyboard does what the mouse does.
 */
#include "app/ui/terminal/new_tab_dialog.h"

#include "app/l10n/texts_terminal.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/icons.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace terminal_ui {
namespace {

// Takes the font by value and returns a DemiBold copy, so sizeHint and paintEvent measure the name
// in the same face.
QFont activeFont(QFont f) {
    f.setWeight(QFont::DemiBold);
    return f;
}

// One saved host in the "New tab" dialog: its mode sign, its name and "user@first address".
class HostChoice : public QAbstractButton {
  public:
    HostChoice(HostPtr host, QWidget* parent) : QAbstractButton(parent), host_(std::move(host)) {
        setObjectName(QStringLiteral("newTabHost"));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(host_->name);
        setAccessibleDescription(address());
    }
    const HostPtr& host() const { return host_; }
    QString address() const {
        return host_->user + QLatin1Char('@') +
               (host_->addresses.isEmpty() ? QString() : host_->addresses.first());
    }
    // The width is margin 16, icon 36, gap 16, the wider text line, then margin 16, capped at 440:
    // a 200-pixel name gives 284. The height of 60 is the row height behind the list's four-row
    // minimum.
    QSize sizeHint() const override {
        const QFontMetrics fm(activeFont(font()));
        const int text =
            std::max(fm.horizontalAdvance(host_->name), fontMetrics().horizontalAdvance(address()));
        return QSize(std::min(16 + 36 + 16 + text + 16, 440), 60);
    }

  protected:
    // QAbstractButton clicks on Space by default; Return and Enter are mapped to click() as well.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        if (underMouse() || hasFocus()) {
            QColor hover = pal.color(QPalette::Highlight);
            // Focus is drawn stronger than hover (alpha 34 against 20), so the keyboard choice
            // stays visible while the mouse is elsewhere.
            hover.setAlpha(hasFocus() ? 34 : 20);
            p.fillRect(rect(), hover);
        }
        const QRect box(16, (height() - 36) / 2, 36, 36);
        kit::drawModeIcon(p, box, host_->mode == SessionMode::agent, pal);

        const int left = box.right() + 16;
        const int w = std::max(0, width() - left - 16);
        const QFont nameFont = activeFont(font());
        const QFontMetrics nm(nameFont), am(font());
        // The two lines are centred as a pair: at height 60 with font heights 17 and 15, the name
        // starts at y 14 and the address at y 31.
        int y = (height() - nm.height() - am.height()) / 2;
        p.setFont(nameFont);
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QRect(left, y, w, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nm.elidedText(host_->name, Qt::ElideRight, w));
        y += nm.height();
        p.setFont(font());
        QColor secondary = pal.color(QPalette::WindowText);
        secondary.setAlpha(170);
        p.setPen(secondary);
        p.drawText(QRect(left, y, w, am.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   am.elidedText(address(), Qt::ElideRight, w));
    }

  private:
    HostPtr host_;
};

} // namespace

kit::Dialog* newTabDialog(const std::vector<HostPtr>& hosts) {
    auto* dialog = new kit::Dialog(TerminalTexts().tabsNewTab());
    dialog->setObjectName(QStringLiteral("newTabDialog"));
    std::vector<HostPtr> shown;
    for (const auto& h : hosts)
        if (h) shown.push_back(h);
    if (shown.empty()) return dialog;
    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows follow the viewport width and no horizontal bar appears, so a long name is elided
    // rather than scrolled.
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& h : shown) {
        auto* row = new HostChoice(h, list);
        QObject::connect(row, &QAbstractButton::clicked, dialog, [dialog, h] { dialog->finish(h); });
        column->addWidget(row);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    // Both backgrounds are left unpainted so the dialog's card shows behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    scroll->setMinimumWidth(list->sizeHint().width());
    // Up to four 60-pixel rows fit before scrolling: six hosts give min(360, 240) = 240.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 4 * 60));
    dialog->body()->addWidget(scroll);
    return dialog;
}

} // namespace terminal_ui
