/*
 * Runs the server-information command once on an exec channel and parses whatever it printed.
 * fetchServerInfo and runProbe share a Probe record. The coroutine fills it with the channel and
 * the output, and the caller marks it abandoned when the deadline or an error ends the wait.
 * Because both hold the record through a shared_ptr, a probe that is given up on can go on running
 * until its channel closes.
 */
#include "app/core/hosts/server_info_fetch.h"

#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_client.h"

#include <memory>

namespace {

// channel is set only once the exec channel has opened. abandoned tells a late-opening channel
// that nobody is waiting any more.
struct Probe {
    std::shared_ptr<SshChannel> channel;
    QByteArray output;
    bool abandoned = false;
};

// Holds everything it touches: after a time-out it runs on unobserved until the channel is gone.
QCoro::Task<void> runProbe(QCoro::Task<std::unique_ptr<SshChannel>> opening, std::shared_ptr<Probe> probe) {
    std::shared_ptr<SshChannel> channel = co_await std::move(opening);
    // The wait was already given up while the channel was still opening, so it is closed straight
    // away and no output is collected.
    if (probe->abandoned) {
        channel->close();
        co_return;
    }
    probe->channel = channel;
    Probe* p = probe.get(); // the connections die with the channel, which the probe owns
    // The lambda takes a raw pointer. The connections use the channel as their context object, so
    // they go away when the channel is destroyed, and the probe keeps the channel alive.
    auto collect = [p](const QByteArray& bytes) {
        // The output is capped at serverInfoOutputLimit bytes and anything past the cap is
        // dropped. Standard output and standard error both append to the same buffer in the order
        // they arrive.
        const qsizetype room = qsizetype(serverInfoOutputLimit) - p->output.size();
        if (room > 0) p->output.append(bytes.left(room));
    };
    QObject::connect(channel.get(), &SshChannel::received, channel.get(), collect);
    QObject::connect(channel.get(), &SshChannel::receivedStderr, channel.get(), collect);
    // Sending EOF first means the command reads no input. The probe then finishes when the server
    // closes the channel after the command exits.
    co_await channel->sendEof();
    co_await channel->waitClosed();
}

} // namespace

QCoro::Task<ServerInfo> fetchServerInfo(SshClient& client, Deadline limit) {
    if (!limit) limit = timerDeadline(serverInfoTimeLimit);
    auto probe = std::make_shared<Probe>();
    try {
        co_await withDeadline(runProbe(client.openExec(QString::fromLatin1(serverInfoCommand)), probe),
                              std::move(limit), QStringLiteral("server information did not arrive in time"));
    } catch (...) {
        // This marks the probe as given up whether the deadline fired or the connection failed,
        // closes an opened channel and passes the same exception on.
        probe->abandoned = true;
        if (probe->channel) probe->channel->close();
        throw;
    }
    const QString text = QString::fromUtf8(probe->output);
    // This drops the probe's own reference to the finished channel before the output is parsed.
    probe->channel.reset();
    co_return parseServerInfo(text);
}
