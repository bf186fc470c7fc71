/*
 * Lists a host's port forwards as rows and keeps them in step with the tab's tunnel runner.
 * rebuild() throws away every row and makes new ones from host_->forwards and the runner's status;
 * it runs once in the constructor and again on each runner change. A switch spawns a start or stop
 * on the runner, and the runner's change signal then redraws the list. add() runs the tunnel
 * editor, appends the result to the shared host, redraws, persists the app state and may start the
 * new forward. runner_ is a QPointer, so any code that uses it also has to handle a runner that is
 * already gone.
 */
#include "app/ui/terminal/tunnels_sheet.h"

#include "app/core/base/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/styles.h"
#include "app/ui/terminal/host_form_tunnel.h"
#include "platform/async/wait_list.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

// Maps a status to its line. For an active tunnel with refusals, the count is clamped before it is
// narrowed to int: for example, 5000000000 refusals are shown as 2147483647.
QString tunnelStateText(const TerminalTexts& l, const TunnelStatus& s) {
    switch (s.state) {
    case TunnelState::stopped:
        return l.tunnelStopped();
    case TunnelState::starting:
        return l.tunnelStarting();
    case TunnelState::active:
        if (s.refused > 0) return l.tunnelActiveRefused(int(std::min<quint64>(s.refused, INT_MAX)));
        return l.tunnelActive();
    case TunnelState::portBusy:
        // A refusal of the server is not a port taken here: it says what the server said.
        if (s.byServer && s.message) return *s.message;
        return l.tunnelPortBusy();
    case TunnelState::error:
        break;
    }
    // Reached by the error state and by any state the switch does not return for. With no message,
    // the error text gets an empty QString.
    return l.tunnelError(s.message.value_or(QString()));
}

TunnelsSheet::TunnelsSheet(AppState& state, HostPtr host, TunnelRunner& runner, QWidget* parent)
    : kit::Screen(parent), state_(state), host_(std::move(host)), runner_(&runner) {
    setObjectName(QStringLiteral("tunnelsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(TerminalTexts().menuTunnels(), this);
    kit::setTextRole(title, kit::TextRole::title);
    column->addWidget(title);
    list_ = new QVBoxLayout;
    list_->setSpacing(4);
    column->addLayout(list_);
    // Every report from the runner redraws the whole list, not just the row that changed.
    connect(&runner, &TunnelRunner::changed, this, &TunnelsSheet::rebuild);
    rebuild();
}

void TunnelsSheet::rebuild() {
    // takeAt(0) repeats until the layout is empty. Widgets are hidden at once but deleted only
    // through deleteLater. A row whose switch started this redraw is therefore not destroyed while
    // its signal is still being delivered.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Cleared before rebuilding so that rows() and emptyLine() never hand out widgets that are
    // already queued for deletion.
    rows_.clear();
    empty_ = nullptr;
    const TerminalTexts l;
    if (host_->forwards.empty()) {
        empty_ = new QLabel(l.tunnelsNone(), this);
        empty_->setObjectName(QStringLiteral("tunnelsNone"));
        list_->addWidget(empty_);
    }
    for (const PortForwardPtr& f : host_->forwards) {
        // Once the runner is gone, every row gets a default status and an unchecked switch.
        const TunnelStatus st = runner_ ? runner_->status(f) : TunnelStatus{};
        auto* w = new QWidget(this);
        w->setObjectName(QStringLiteral("tunnelRow"));
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 4, 0, 4);
        Row r{};
        r.sign = new QLabel(w);
        // Active gets a green check and portBusy or error get a warning sign. Stopped and starting
        // get the neutral two-way arrow.
        if (st.state == TunnelState::active) {
            r.sign->setText(QStringLiteral("✔"));
            r.sign->setStyleSheet(QStringLiteral("color: #2e7d32;"));
        } else if (st.state == TunnelState::portBusy || st.state == TunnelState::error) {
            r.sign->setText(QStringLiteral("⚠"));
            kit::setTextRole(r.sign, kit::TextRole::error);
        } else {
            r.sign->setText(QStringLiteral("⇄"));
        }
        row->addWidget(r.sign);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        r.text = new QLabel(w);
        r.text->setTextFormat(Qt::PlainText);
        r.text->setText(f->toString());
        r.text->setFont(hostform::monospaced(r.text));
        r.state = new QLabel(w);
        r.state->setTextFormat(Qt::PlainText); // the message may come from the server
        r.state->setWordWrap(true);
        r.state->setText(tunnelStateText(l, st));
        // Caps the status line at three text lines, so a long message cannot stretch the row.
        r.state->setMaximumHeight(r.state->fontMetrics().lineSpacing() * 3);
        kit::setTextRole(r.state, kit::TextRole::caption);
        texts->addWidget(r.text);
        texts->addWidget(r.state);
        row->addLayout(texts, 1);
        r.toggle = new QCheckBox(w);
        r.toggle->setObjectName(QStringLiteral("tunnelSwitch"));
        // Checked state comes from isRunning(), not from st. A forward that is starting therefore
        // shows whatever isRunning() reports.
        r.toggle->setChecked(runner_ && runner_->isRunning(f));
        r.toggle->setEnabled(st.state != TunnelState::starting); // inert while starting
        // f is captured by value, so each lambda keeps its own forward and does not depend on
        // rows_.
        connect(r.toggle, &QCheckBox::toggled, this, [this, f](bool on) { toggled(f, on); });
        row->addWidget(r.toggle);
        list_->addWidget(w);
        rows_.push_back(r);
    }
    auto* add = new hostform::Row(this);
    add->setObjectName(QStringLiteral("tunnelAdd"));
    add->setTexts(QStringLiteral("+  ") + l.tunnelAddTitle(), {});
    // Written as this->add() because the local pointer named add would otherwise be found first by
    // name lookup.
    connect(add, &hostform::Row::clicked, this, [this] { spawn(this->add()); });
    list_->addWidget(add);
    add_ = add;
}

void TunnelsSheet::toggled(const PortForwardPtr& f, bool on) {
    if (!runner_) return;
    if (on)
        spawn(runner_->start(f));
    else
        spawn(runner_->stop(f));
}

QCoro::Task<void> TunnelsSheet::add() {
    // alive reports whether the sheet still exists after each co_await.
    kit::Mounted alive(this);
    PortForwardPtr made = co_await editTunnel(this, nullptr);
    if (!alive || !made) co_return;
    // The sheet may close meanwhile: the forward still goes to the host and to the tab's runner.
    QPointer<TunnelRunner> runner = runner_;
    AppState& state = state_;
    host_->forwards.push_back(made);
    // The new row appears at once, before the save finishes.
    rebuild();
    std::exception_ptr failure;
    try {
        co_await state.persist();
    } catch (const nuvrel::async::Cancelled&) {
        throw; // the state went meanwhile
    } catch (...) {
        // Any failure other than cancellation is kept and not rethrown, so the autostart below
        // still runs.
        failure = std::current_exception();
    }
    // The error is shown only if the sheet is still there to host the message.
    if (failure && alive) kit::showMessage(this, describeError(AppLocalizations::current(), failure));
    // Runs even when persisting failed, as long as the forward asks to start and the runner still
    // exists.
    if (made->autoStart && runner) co_await runner->start(made);
}

QCoro::Task<void> showTunnels(QWidget* context, AppState& state, HostPtr host, TunnelRunner& runner) {
    // Until showSheetAny returns, the unique_ptr deletes the sheet if that call throws.
    auto sheet = std::make_unique<TunnelsSheet>(state, std::move(host), runner);
    auto shown = kit::showSheetAny(context, sheet.get());
    sheet.release(); // owned by its overlay now
    co_await std::move(shown);
}
