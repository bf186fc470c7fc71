#include "app/core/link/remote_run.h"

#include "platform/async/deadline.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_client.h"

#include <QStringDecoder>
#include <memory>

namespace {

using nuvrel::async::deadlineOn;
using nuvrel::async::withDeadline;

// Shared by the run and whatever is left running after a time-out: the channel dies with it.
struct Run {
    std::shared_ptr<SshChannel> channel;
    QByteArray output;
    bool overLimit = false;
    nuvrel::async::Wake outputDone; // end of output, the channel closed, or too much
};

// The exit status is awaited only for a while; its absence is no error.
struct EndWaitOver : std::exception {};

QCoro::Task<void> openAndFeed(QCoro::Task<std::unique_ptr<SshChannel>> opening, std::optional<QString> input,
                              std::shared_ptr<Run> run, qsizetype limit) {
    std::shared_ptr<SshChannel> channel = co_await std::move(opening);
    run->channel = channel;
    Run* r = run.get(); // the connections go with the channel, which the run owns
    QObject::connect(channel.get(), &SshChannel::received, channel.get(), [r, limit](const QByteArray& b) {
        if (r->overLimit) return;
        if (r->output.size() + b.size() > limit) {
            r->overLimit = true;
            r->outputDone.fire();
            return;
        }
        r->output.append(b);
    });
    QObject::connect(channel.get(), &SshChannel::receivedStderr, channel.get(), [](const QByteArray&) {});
    QObject::connect(channel.get(), &SshChannel::eofReceived, channel.get(), [r] { r->outputDone.fire(); });
    QObject::connect(channel.get(), &SshChannel::closed, channel.get(), [r] { r->outputDone.fire(); });
    if (input) co_await channel->write(input->toUtf8());
    co_await channel->sendEof();
}

// Both waits hold nothing: when the run is given up, dropping the wake or the channel ends them.
QCoro::Task<void> waitOutput(nuvrel::async::Wake* done) {
    co_await *done;
}

QCoro::Task<void> waitEnd(SshChannel* channel) {
    if (channel && !channel->isClosed()) co_await channel->waitClosed();
}

} // namespace

QCoro::Task<RemoteResult> runRemote(SshClient& client, QString command, std::optional<QString> input,
                                    RemoteLimits limits) {
    auto run = std::make_shared<Run>();
    auto dropChannel = [run] {
        if (run->channel) run->channel->close();
        run->channel.reset();
    };
    try {
        co_await withDeadline(
            openAndFeed(client.openExec(std::move(command)), std::move(input), run, limits.outputBytes),
            deadlineOn(limits.clock, limits.open),
            TimeoutError(QStringLiteral("the server did not start the command in time")));
        co_await withDeadline(
            waitOutput(&run->outputDone), deadlineOn(limits.clock, limits.output),
            TimeoutError(
                QStringLiteral("no answer from the server within %1 s").arg(limits.output.count() / 1000)));
    } catch (...) {
        dropChannel();
        throw;
    }
    if (run->overLimit) {
        dropChannel();
        throw RemoteAnswerError(
            QStringLiteral("the server's answer is over %1 KiB").arg(limits.outputBytes / 1024));
    }
    // Waiting for the exit status is bounded and its end is not an error: the answer is already here.
    try {
        co_await withDeadline(waitEnd(run->channel.get()), deadlineOn(limits.clock, limits.end),
                              EndWaitOver());
    } catch (const EndWaitOver&) {
    }
    RemoteResult result;
    if (run->channel && run->channel->isClosed() && run->channel->exitStatus())
        result.exitCode = *run->channel->exitStatus();
    dropChannel();
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    result.output = decode(run->output);
    if (decode.hasError()) throw RemoteAnswerError(QStringLiteral("the server's answer is not UTF-8 text"));
    co_return result;
}
