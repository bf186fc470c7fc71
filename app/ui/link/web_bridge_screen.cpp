/*
 * Builds the screen that keeps one grant's phone bridge running. The constructor creates the
 * WebBridge with a change callback held through a QPointer. The bridge only runs from the first
 * show, which also acquires keep-awake, and the destructor stops the bridge and releases
 * keep-awake only if it started. Each bridge change goes through onBridgeChange, which starts
 * endGrant once when the bridge has ended or its time is up, then redraws. Disconnect stops the
 * bridge, ends the grant itself and closes the screen.
 */
#include "app/ui/link/web_bridge_screen.h"

#include "app/core/base/spawn.h"
#include "app/core/link/web_bridge.h"
#include "app/l10n/texts_link.h"
#include "app/state/app_state.h"
#include "app/state/web_access.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/link/web_screen_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebSocket>

namespace {
constexpr int signSize = 32;
} // namespace

WebBridgeScreen::WebBridgeScreen(AppState& state, WebGrant grant, std::shared_ptr<KeepAwake> keepAwake,
                                 std::optional<RelayAccess> relay, QWidget* parent)
    : kit::Screen(parent), state_(state), grant_(std::move(grant)),
      keepAwake_(keepAwake ? std::move(keepAwake) : std::make_shared<KeepAwake>()),
      relay_(relay ? std::move(*relay) : state.relay()) {
    setObjectName(QStringLiteral("webBridgeScreen"));
    const LinkTexts l;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    weblink::addTitleBar(this, layout, l.webBridgeTitle());
    QVBoxLayout* column = weblink::addColumn(this, layout);
    auto* row = new QHBoxLayout;
    icon_ = weblink::webSignLabel(weblink::WebSign::unlinked, kit::iconColor(this), signSize, this);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    title_ = kit::plainLabel(grant_.name, this);
    kit::setTextRole(title_, kit::TextRole::title);
    status_ = kit::plainLabel(QString(), this);
    status_->setObjectName(QStringLiteral("bridgeStatus"));
    status_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(status_);
    row->addLayout(texts, 1);
    column->addLayout(row);
    auto* note = kit::plainLabel(l.webBridgeNote(), this);
    note->setWordWrap(true);
    kit::setTextRole(note, kit::TextRole::caption);
    column->addWidget(note);
    disconnect_ =
        kit::makeButton(QStringLiteral("⏏  ") + l.webDisconnect(), kit::ButtonStyle::outlined, this);
    disconnect_->setObjectName(QStringLiteral("bridgeDisconnect"));
    connect(disconnect_, &QPushButton::clicked, this, [this] { spawn(disconnectNow()); });
    column->addWidget(disconnect_, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The callback checks the QPointer, so a change reported after the screen is destroyed is
    // ignored.
    QPointer<WebBridgeScreen> self(this);
    bridge_ = std::make_shared<WebBridge>(
        grant_,
        [self] {
            if (self) self->onBridgeChange();
        },
        relay_);
    redraw();
}

WebBridgeScreen::~WebBridgeScreen() {
    if (bridge_) bridge_->stop();
    if (started_) keepAwake_->release();
}

void WebBridgeScreen::showEvent(QShowEvent* event) {
    kit::Screen::showEvent(event);
    // started_ makes the startup happen once even if the screen is shown again, and is what the
    // destructor checks, keeping acquire and release paired.
    if (started_) return;
    started_ = true;
    keepAwake_->acquire();
    spawn(bridge_->run());
}

void WebBridgeScreen::onBridgeChange() {
    // endStarted_ keeps endGrant from being started twice when several changes report the end.
    if ((bridge_->ended() || bridge_->timeUp()) && !endStarted_) {
        endStarted_ = true;
        spawn(endAfterBridge());
    }
    redraw();
}

QCoro::Task<void> WebBridgeScreen::endAfterBridge() {
    kit::Mounted alive(this);
    // The grant is over at the relay or in time: its keys and its record go too.
    const WebEndResult r = co_await endGrant(state_, grant_, relay_);
    if (!alive) co_return;
    endDone_ = true;
    keysLeft_ = r.keysLeft;
    redraw();
}

QCoro::Task<void> WebBridgeScreen::disconnectNow() {
    kit::Mounted alive(this);
    bridge_->stop();
    // Setting endStarted_ before the await stops a later change report from running endGrant a
    // second time through endAfterBridge.
    endStarted_ = true;
    disconnect_->setEnabled(false);
    co_await endGrant(state_, grant_, relay_);
    if (alive) dismiss();
}

void WebBridgeScreen::redraw() {
    const LinkTexts l;
    const bool over = bridge_->ended() || bridge_->timeUp();
    const bool up = bridge_->control() != nullptr;
    weblink::setWebSign(icon_, up ? weblink::WebSign::linked : weblink::WebSign::unlinked,
                        up ? QColor(0x2e, 0x7d, 0x32) : palette().color(QPalette::WindowText), signSize);
    QString text;
    if (over) {
        // The count of keys left is shown only once endGrant has reported it and it is above zero;
        // before that, or with 0 left, the plain ended text appears.
        text = keysLeft_ && *keysLeft_ > 0 ? l.webBridgeEndedKeysLeft(*keysLeft_) : l.webBridgeEnded();
    } else if (!up) {
        text = l.webBridgeConnecting();
    } else {
        text = l.webBridgeConnections(bridge_->streams());
    }
    kit::setPlainText(status_, text);
    disconnect_->setVisible(!over);
    emit redrawn();
}
