/*
 * Copies bytes both ways between a socket and an SSH channel through a Pipe that owns itself.
 * Socket to channel runs one read and one channel write at a time. Channel to socket buffers in
 * out_ from outOff_, keeps the write notifier on while bytes are held, and pauses channel reads
 * when the buffer is full. Each side's end is passed on, and check deletes the pipe once both
 * directions are done or anything has failed.
 */
#include "app/core/tunnel/tunnel_pipe.h"

#include "app/core/base/spawn.h"
#include "platform/ssh/ssh_channel.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>

namespace tunnel {
namespace {

constexpr qsizetype readChunk = 64 * 1024;

class Pipe : public QObject {
  public:
    // Both notifiers start off. A channel already at EOF or closed is handled here. The first
    // bytes go to the channel before any socket read, and socket reading starts only after they
    // have been written.
    Pipe(UniqueFd fd, std::unique_ptr<SshChannel> ch, QByteArray first)
        : fd_(std::move(fd)), ch_(std::move(ch)), readN_(fd_.get(), QSocketNotifier::Read),
          writeN_(fd_.get(), QSocketNotifier::Write) {
        int fl = ::fcntl(fd_.get(), F_GETFL);
        if (fl >= 0) ::fcntl(fd_.get(), F_SETFL, fl | O_NONBLOCK);
        writeN_.setEnabled(false);
        readN_.setEnabled(false);
        connect(&readN_, &QSocketNotifier::activated, this, [this] { readSocket(); });
        connect(&writeN_, &QSocketNotifier::activated, this, [this] { flushSocket(); });
        connect(ch_.get(), &SshChannel::received, this, [this](const QByteArray& b) { fromChannel(b); });
        connect(ch_.get(), &SshChannel::eofReceived, this, [this] { channelEnded(); });
        connect(ch_.get(), &SshChannel::closed, this, [this] {
            channelEnded();
            sockEof_ = true; // nothing more can go to the channel
            readN_.setEnabled(false);
            check();
        });
        if (ch_->isClosed()) {
            sockEof_ = true;
            channelEnded();
        } else if (ch_->isEof()) {
            channelEnded();
        }
        if (!first.isEmpty() && !sockEof_)
            spawn(toChannel(std::move(first)));
        else if (!sockEof_)
            readN_.setEnabled(true);
        check();
    }

  private:
    // Holding more than socketBufferLimit pauses the channel's reads; flushSocket resumes them
    // once at most half the limit is held.
    void fromChannel(const QByteArray& b) {
        if (failed_) return;
        out_ += b;
        flushSocket();
        if (out_.size() - outOff_ > socketBufferLimit) ch_->setReadPaused(true);
    }

    // EINTR retries, would-block waits for the write notifier, and a send that returns zero or
    // fails ends the pipe.
    void flushSocket() {
        while (!failed_ && outOff_ < out_.size()) {
            ssize_t n =
                ::send(fd_.get(), out_.constData() + outOff_, size_t(out_.size() - outOff_), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) return fail();
            outOff_ += n;
        }
        if (outOff_ == out_.size()) {
            out_.clear();
            outOff_ = 0;
        } else if (outOff_ > socketBufferLimit) {
            out_.remove(0, outOff_);
            outOff_ = 0;
        }
        qsizetype held = out_.size() - outOff_;
        writeN_.setEnabled(held > 0);
        if (held <= socketBufferLimit / 2 && ch_->readPaused()) ch_->setReadPaused(false);
        // The channel's EOF becomes the socket's write shutdown only once everything before it has
        // been sent.
        if (held == 0 && chEof_ && !sockShut_) {
            ::shutdown(fd_.get(), SHUT_WR);
            sockShut_ = true;
        }
        check();
    }

    void channelEnded() {
        if (chEof_) return;
        chEof_ = true;
        flushSocket();
    }

    void readSocket() {
        // writing_ keeps one channel write at a time, in socket order, and the notifier stays off
        // until that write ends.
        if (failed_ || sockEof_ || writing_) return;
        QByteArray buf(readChunk, Qt::Uninitialized);
        ssize_t n = ::recv(fd_.get(), buf.data(), size_t(buf.size()), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n < 0) return fail();
        readN_.setEnabled(false);
        if (n == 0) {
            sockEof_ = true;
            spawn(sendEof());
            return;
        }
        buf.truncate(n);
        spawn(toChannel(std::move(buf)));
    }

    // The QPointer stops the resumed coroutine from touching a pipe that was deleted during the
    // write. A failed write ends the pipe; a good one resumes socket reading.
    QCoro::Task<void> toChannel(QByteArray data) {
        QPointer<Pipe> self(this);
        writing_ = true;
        SshChannel* ch = ch_.get();
        bool ok = true;
        try {
            co_await ch->write(std::move(data));
        } catch (...) {
            ok = false;
        }
        if (!self) co_return;
        writing_ = false;
        if (!ok) {
            fail();
            co_return;
        }
        if (!sockEof_ && !failed_) readN_.setEnabled(true);
        check();
    }

    // A failed EOF is ignored, so the channel side still counts as done.
    QCoro::Task<void> sendEof() {
        QPointer<Pipe> self(this);
        writing_ = true;
        SshChannel* ch = ch_.get();
        try {
            co_await ch->sendEof();
        } catch (...) {
        }
        if (!self) co_return;
        writing_ = false;
        eofSent_ = true;
        check();
    }

    void fail() {
        failed_ = true;
        readN_.setEnabled(false);
        writeN_.setEnabled(false);
        ch_->close(); // wakes a waiting write
        check();
    }

    void check() {
        // An in-flight channel write holds the check off, and its end calls check again. Without a
        // failure, the pipe ends only when the socket side is shut (or the channel is closed with
        // nothing left to send) and the EOF has been sent (or the channel is closed).
        if (done_ || writing_) return;
        bool toSocketDone = sockShut_ || (ch_->isClosed() && out_.size() == outOff_);
        bool toChannelDone = eofSent_ || ch_->isClosed();
        if (!failed_ && !(toSocketDone && toChannelDone)) return;
        done_ = true;
        readN_.setEnabled(false);
        writeN_.setEnabled(false);
        ch_->close();
        deleteLater();
    }

    UniqueFd fd_;
    std::unique_ptr<SshChannel> ch_;
    QSocketNotifier readN_;
    QSocketNotifier writeN_;
    QByteArray out_;
    qsizetype outOff_ = 0;
    bool chEof_ = false;
    bool sockShut_ = false;
    bool sockEof_ = false;
    bool eofSent_ = false;
    bool writing_ = false;
    bool failed_ = false;
    bool done_ = false;
};

} // namespace

// The pipe owns itself and is freed by deleteLater in check; the caller keeps no handle.
void pipe(UniqueFd socket, std::unique_ptr<SshChannel> channel, QByteArray toChannel) {
    new Pipe(std::move(socket), std::move(channel), std::move(toChannel));
}

} // namespace tunnel
