/*
 * Builds the widgets around a terminal page: a spinning arc, the connecting banner and the ended
 * bar, plus a helper that cuts text to a set number of lines. ConnectBanner keeps the full text in
 * text_ and re-cuts it through elideToLines whenever the text changes or the banner is resized, so
 * its label only ever holds the cut version. Spinner's timer runs only while the spinner is shown.
 * EndedBar only forwards button clicks as signals, and its help and key buttons stay hidden until
 * setHelpShown or setKeyShown turns them on.
 */
#include "app/ui/terminal/terminal_screen_bars.h"

#include "app/l10n/texts_sessions.h"
#include "app/l10n/texts_terminal.h"
#include "app/ui/kit/styles.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
    // A width of zero or less, as before the label has been laid out, returns the text uncut, so
    // the caller must cut it again after a resize.
    if (width <= 0 || text.isEmpty()) return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        ++lines;
        // With maxLines 3, lines one and two are copied as laid out, and everything from the third
        // line's start is elided to a single width, so the ellipsis appears only when that
        // remainder does not fit.
        if (lines == maxLines) {
            const QString rest = text.mid(line.textStart());
            out += QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Lines are joined without line breaks; the word-wrapping label breaks them again at the
        // same width.
        out += text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return out;
}

Spinner::Spinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(16, 16);
    timer_->setInterval(60);
    connect(timer_, &QTimer::timeout, this, [this] {
        // 30 degrees every 60 ms is a full turn in 12 ticks, or 720 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::WindowText), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt arc angles are in sixteenths of a degree. The 270-degree arc leaves a 90-degree gap, and
    // the 2 px inset keeps the 2 px pen inside the 16x16 box.
    p.drawArc(QRectF(2, 2, width() - 4, height() - 4), -angle_ * 16, 270 * 16);
}

// The timer runs only while the spinner is visible, so a hidden banner does not keep repainting.
void Spinner::showEvent(QShowEvent*) {
    timer_->start();
}
void Spinner::hideEvent(QHideEvent*) {
    timer_->stop();
}

ConnectBanner::ConnectBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("connectBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->addWidget(new Spinner(this), 0, Qt::AlignVCenter);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setObjectName(QStringLiteral("bannerText"));
    label_->setMinimumWidth(0);
    // The Ignored horizontal policy keeps the label's text from widening the banner; relayout
    // reads whatever width the layout gives the label.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1);
    now_ = kit::makeButton(TerminalTexts().terminalNow(), kit::ButtonStyle::text, this);
    now_->setObjectName(QStringLiteral("bannerNow"));
    row->addWidget(now_, 0, Qt::AlignVCenter);
    connect(now_, &QPushButton::clicked, this, &ConnectBanner::nowClicked);
}

void ConnectBanner::setText(const QString& text) {
    // An unchanged text skips the relayout.
    if (text == text_) return;
    text_ = text;
    relayout();
}

QString ConnectBanner::shownText() const {
    return label_->text();
}

void ConnectBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ConnectBanner::relayout() {
    // Before the first layout the width may be zero; elideToLines then returns the full text, and
    // resizeEvent cuts it once a real width is known.
    const int width = label_->width() > 0 ? label_->width() : 0;
    label_->setText(elideToLines(text_, label_->font(), width, maxLines));
}

EndedBar::EndedBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("endedBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    const Texts<TerminalTexts, SessionsTexts> l10n;
    close_ = kit::makeButton(l10n.terminalClose(), kit::ButtonStyle::outlined, this);
    close_->setObjectName(QStringLiteral("endedClose"));
    help_ = kit::makeButton(l10n.agentHelpLink(), kit::ButtonStyle::outlined, this);
    help_->setObjectName(QStringLiteral("endedHelp"));
    help_->hide();
    key_ = kit::makeButton(l10n.terminalServerKey(), kit::ButtonStyle::outlined, this);
    key_->setObjectName(QStringLiteral("endedKey"));
    key_->hide();
    main_ = kit::makeButton(l10n.terminalConnectAgain(), kit::ButtonStyle::filled, this);
    main_->setObjectName(QStringLiteral("endedMain"));
    row->addWidget(close_, 1);
    row->addWidget(help_, 1);
    row->addWidget(key_, 1);
    row->addWidget(main_, 1);
    connect(close_, &QPushButton::clicked, this, &EndedBar::closeClicked);
    connect(help_, &QPushButton::clicked, this, &EndedBar::helpClicked);
    connect(key_, &QPushButton::clicked, this, &EndedBar::keyClicked);
    connect(main_, &QPushButton::clicked, this, &EndedBar::mainClicked);
}

void EndedBar::setMainText(const QString& text) {
    main_->setText(text);
}

void EndedBar::setHelpShown(bool shown) {
    help_->setVisible(shown);
}

void EndedBar::setKeyShown(bool shown) {
    key_->setVisible(shown);
}

// On a language change only the help and key texts are reloaded here.
void EndedBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        help_->setText(SessionsTexts().agentHelpLink());
        key_->setText(TerminalTexts().terminalServerKey());
    }
    QWidget::changeEvent(event);
}
