// Connecting: the socket, the handshake and the host key, and authentication, under the watchdog.
#include "platform/net/tcp_connect.h"
#include "platform/ssh/fingerprint.h"
#include "platform/ssh/session_worker.h"
#include "platform/ssh/ssh_errors.h"
#include "platform/ssh/watchdog.h"

#include <algorithm>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace sshcore {
namespace {

// Deleter that frees the server's host key through ssh_key_free on every exit path, including the
// throws after it is taken.
struct KeyFree {
    void operator()(ssh_key k) const { ssh_key_free(k); }
};

// An empty array is only cleared. Otherwise detach gives this array its own copy before
// OPENSSL_cleanse overwrites it, so other arrays sharing the data, such as password_, keep their
// bytes.
void wipe(QByteArray& b) {
    if (!b.isEmpty()) {
        b.detach();
        OPENSSL_cleanse(b.data(), size_t(b.size()));
    }
    b.clear();
}

// The stored password answers a round only when it is one hidden question for a password: a code, a
// one-time password or a second question asked beside it must never receive it.
bool asksForThePassword(ssh_session s) {
    char echo = 0;
    // Only a round with exactly one prompt qualifies, and echo set means the answer would be
    // shown, so that prompt is refused too.
    const char* prompt =
        ssh_userauth_kbdint_getnprompts(s) == 1 ? ssh_userauth_kbdint_getprompt(s, 0, &echo) : nullptr;
    if (!prompt || echo) return false;
    const QByteArray text = QByteArray(prompt).toLower();
    // For example, a hidden "Password:" passes, while "One-time password:" or "Verification code:"
    // fails.
    return text.contains("password") && !text.contains("one-time") && !text.contains("one time");
}

} // namespace

// Runs from the watchdog made in connectAndAuthenticate. The mark is what interruption() later
// reports as a deadline, so throwLost and authenticate can tell a timeout from a plain failure.
void SessionWorker::onDeadline() {
    core_->markDeadline();
    // Blocking libssh calls return once their sockets are shut down.
    if (sockFd_ >= 0) ::shutdown(sockFd_, SHUT_RDWR);
    if (agentFd_ >= 0) ::shutdown(agentFd_, SHUT_RDWR);
}

// Never returns. It picks the exception for the lost step: a passed deadline gives a timeout, a
// stop request a cancellation, and anything else a failure carrying libssh's last error.
void SessionWorker::throwLost(Step step) {
    const bool handshake = step == Step::handshake;
    const std::string what = handshake ? "SSH handshake" : "SSH authentication";
    auto [deadline, stop] = core_->interruption();
    if (deadline)
        throw SshTimeout(handshake ? SshErrorKind::handshakeTimeout : SshErrorKind::authTimeout,
                         what + " timed out");
    if (stop) throw SshError(SshErrorKind::cancelled, "connection cancelled");
    throw SshError(handshake ? SshErrorKind::handshakeFailed : SshErrorKind::authFailed,
                   what + " failed: " + sshError());
}

// Runs on the worker thread and blocks throughout: it connects or adopts the socket, handshakes,
// waits for the UI's verdict on the host key, then authenticates. It returns the accepted key;
// every failure throws.
SshHostKey SessionWorker::connectAndAuthenticate() {
    auto cancelled = [this] { return core_->stopRequested(); };
    // With no socket supplied, one is connected by host and port; a supplied socket is used as it
    // is, only switched to non-blocking.
    if (!job_.socket.valid())
        job_.socket = withSshErrors([&] {
            return tcpConnect(job_.host, job_.port, {job_.limits.tcpConnect, job_.limits.addressStagger},
                              core_->wakeFd(), cancelled);
        });
    else
        ::fcntl(job_.socket.get(), F_SETFL, ::fcntl(job_.socket.get(), F_GETFL) | O_NONBLOCK);
    agentFd_ = job_.agentSocket.get();

    session_.reset(ssh_new());
    if (!session_) throw SshError(SshErrorKind::local, "cannot create an SSH session");
    ssh_session s = session_.get();
    int no = 0, yes = 1;
    int port = job_.port;
    // libssh's own timeout is set longer than both watchdog phases together. The limits are in
    // milliseconds: for example, 30000 ms and 60000 ms give 90 + 60 = 150 seconds.
    long timeoutSeconds = long((job_.limits.handshake + job_.limits.authentication).count() / 1000 + 60);
    // Nothing of the machine's OpenSSH setup may change the connection.
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_options_set(s, SSH_OPTIONS_STRICTHOSTKEYCHECK, &no);
    ssh_options_set(s, SSH_OPTIONS_GSSAPI_AUTH, &no);
    ssh_options_set(s, SSH_OPTIONS_NODELAY, &yes);
    ssh_options_set(s, SSH_OPTIONS_HOST, job_.host.c_str());
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s, SSH_OPTIONS_USER, job_.user.c_str());
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeoutSeconds);
    // An empty list keeps libssh's defaults; a list libssh rejects ends the attempt before
    // ssh_connect is called.
    if (!job_.hostKeyAlgorithms.empty() &&
        ssh_options_set(s, SSH_OPTIONS_HOSTKEYS, job_.hostKeyAlgorithms.c_str()) != SSH_OK)
        throw SshError(SshErrorKind::local, "bad host key algorithm list: " + sshError());
    // One cipher list serves both directions.
    if (!job_.ciphers.empty() &&
        (ssh_options_set(s, SSH_OPTIONS_CIPHERS_C_S, job_.ciphers.c_str()) != SSH_OK ||
         ssh_options_set(s, SSH_OPTIONS_CIPHERS_S_C, job_.ciphers.c_str()) != SSH_OK))
        throw SshError(SshErrorKind::local, "bad cipher list: " + sshError());
    socket_t fd = job_.socket.get();
    ssh_options_set(s, SSH_OPTIONS_FD, &fd);
    sockFd_ = fd;
    struct stat st {};
    // sockFile_ keeps the socket's device and inode; it stays unset when fstat fails.
    if (::fstat(fd, &st) == 0) sockFile_ = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    // From here on the worker owns the socket: libssh closes it when the link fails, teardown otherwise.
    job_.socket.release();
    if (job_.agentSocket.valid()) {
        ssh_set_agent_socket(s, job_.agentSocket.get());
        job_.agentSocket.release();
    }

    core_->interruptOnStop(sockFd_, agentFd_);
    // The watchdog is armed first for the handshake and then re-armed for authentication; when a
    // limit passes it calls onDeadline.
    Watchdog wd([this](const std::string&) { onDeadline(); });
    wd.arm(job_.limits.handshake, "handshake");
    ssh_set_blocking(s, 1);
    if (ssh_connect(s) != SSH_OK) throwLost(Step::handshake);

    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(s, &raw) != SSH_OK || !raw) throwLost(Step::handshake);
    std::unique_ptr<ssh_key_struct, KeyFree> key(raw);
    char* b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key.get(), &b64) != SSH_OK || !b64)
        throw SshError(SshErrorKind::handshakeFailed, "cannot read the server's host key");
    // The key is exported as base64 and decoded back into the raw blob, which is the form
    // sshFingerprint hashes.
    QByteArray blob = QByteArray::fromBase64(QByteArray(b64));
    ssh_string_free_char(b64);
    SshHostKey hk;
    hk.type = QString::fromUtf8(ssh_key_type_to_char(ssh_key_type(key.get())));
    hk.fingerprint = sshFingerprint(blob);
    auto core = core_;
    // The UI decides. With no handler installed the key is refused at once, so the wait below
    // always gets an answer.
    Core::toUi([core, hk] {
        if (core->ui().onHostKey)
            core->ui().onHostKey(hk);
        else
            core->answerHostKey(false);
    });
    {
        // No answer at all counts as a lost handshake; false is an explicit refusal and gets its
        // own exception.
        std::optional<bool> answer = core_->awaitHostKey();
        if (!answer) throwLost(Step::handshake);
        if (!*answer) throw HostKeyRefused();
    }
    // If arming the authentication limit fails, the handshake is reported lost; a failed disarm
    // after authenticate is reported as lost authentication.
    if (!wd.arm(job_.limits.authentication, "authentication")) throwLost(Step::handshake);
    authenticate(wd);
    if (!wd.disarm()) throwLost(Step::authentication);
    return hk;
}

// A password already received is returned without asking again, so the user is asked once per
// connection unless they gave none. The watchdog is paused so the time spent typing is not
// counted.
std::optional<QByteArray> SessionWorker::askPassword(Watchdog& wd) {
    if (password_) return password_;
    wd.pause();
    auto core = core_;
    core_->expectPassword();
    Core::toUi([core] {
        if (core->ui().onPassword)
            core->ui().onPassword();
        else
            core->answerPassword(std::nullopt);
    });
    password_ = core_->awaitPassword();
    wd.resume();
    return password_;
}

// Answers at most eight info rounds. A server still asking after that, or asking anything other
// than the one hidden password question, gets SSH_AUTH_DENIED so that authenticate moves on.
int SessionWorker::keyboardInteractive(const QByteArray& password) {
    ssh_session s = session_.get();
    int rc = ssh_userauth_kbdint(s, nullptr, nullptr);
    for (int round = 0; rc == SSH_AUTH_INFO && round < 8; ++round) {
        // A round without prompts is a notice and is answered with no answers. Any other question is left
        // unanswered: the method fails and the next one is tried.
        if (ssh_userauth_kbdint_getnprompts(s) > 0) {
            if (!asksForThePassword(s)) return SSH_AUTH_DENIED;
            ssh_userauth_kbdint_setanswer(s, 0, password.constData());
        }
        rc = ssh_userauth_kbdint(s, nullptr, nullptr);
    }
    return rc == SSH_AUTH_INFO ? SSH_AUTH_DENIED : rc;
}

void SessionWorker::authenticate(Watchdog& wd) {
    ssh_session s = session_.get();
    // However authenticate leaves, by return or by throw, the cached password is cleansed and
    // dropped.
    struct WipeOnExit {
        std::optional<QByteArray>& pw;
        ~WipeOnExit() {
            if (pw) wipe(*pw);
            pw.reset();
        }
    } wipeGuard{password_};

    // The none method comes first: a server that needs no authentication finishes here, and
    // ssh_userauth_list only reports methods after an attempt like this.
    int rc = ssh_userauth_none(s, nullptr);
    if (rc == SSH_AUTH_SUCCESS) return;
    // An error counts as a lost connection only when the deadline passed, a stop was requested or
    // the link dropped; other errors fall through to the next method.
    auto lost = [&](int code) {
        if (code != SSH_AUTH_ERROR) return false;
        auto [deadline, stop] = core_->interruption();
        return deadline || stop || !ssh_is_connected(s);
    };
    // Always throws: a timeout, a cancellation, or AuthAborted carrying libssh's error.
    auto aborted = [&] {
        auto [deadline, stop] = core_->interruption();
        if (deadline) throw SshTimeout(SshErrorKind::authTimeout, "SSH authentication timed out");
        if (stop) throw SshError(SshErrorKind::cancelled, "connection cancelled");
        throw AuthAborted(std::string("Authentication aborted: ") + sshError());
    };
    if (rc == SSH_AUTH_ERROR) {
        if (lost(rc)) aborted();
        throw SshError(SshErrorKind::authFailed, "SSH authentication failed: " + sshError());
    }
    int methods = ssh_userauth_list(s, nullptr);
    std::vector<std::string> tried;
    bool agentTried = false, passwordTried = false, kbdTried = false;
    // A password the server refused is not offered again through keyboard-interactive: each refusal
    // counts towards the server's lock-out.
    bool passwordRefused = false;
    // Each method is tried at most once, in the order agent key, password, keyboard-interactive. A
    // partial success re-reads the methods the server still allows, and the loop ends when none is
    // left to try.
    for (;;) {
        if ((methods & SSH_AUTH_METHOD_PUBLICKEY) && agentFd_ >= 0 && !agentTried) {
            agentTried = true;
            tried.push_back("publickey");
            rc = ssh_userauth_agent(s, nullptr);
        } else if ((methods & SSH_AUTH_METHOD_PASSWORD) && job_.offerPassword && !passwordTried) {
            passwordTried = true;
            std::optional<QByteArray> pw = askPassword(wd);
            // When the user gives no password, the method is already marked as tried, so the loop
            // moves on to the next one.
            if (!pw) continue;
            tried.push_back("password");
            rc = ssh_userauth_password(s, nullptr, pw->constData());
            wipe(*pw);
            passwordRefused = rc == SSH_AUTH_DENIED;
        } else if ((methods & SSH_AUTH_METHOD_INTERACTIVE) && job_.offerPassword && !kbdTried &&
                   !passwordRefused) {
            kbdTried = true;
            std::optional<QByteArray> pw = askPassword(wd);
            if (!pw) continue;
            tried.push_back("keyboard-interactive");
            rc = keyboardInteractive(*pw);
            wipe(*pw);
        } else {
            break;
        }
        if (rc == SSH_AUTH_SUCCESS) return;
        if (lost(rc)) aborted();
        if (rc == SSH_AUTH_PARTIAL) methods = ssh_userauth_list(s, nullptr);
    }
    // The tried methods are joined, for example as "publickey, password". The exception is marked
    // password-refused whenever either password method was offered.
    std::string list;
    for (const std::string& t : tried)
        list += (list.empty() ? "" : ", ") + t;
    AuthRejected rejected("Authentication rejected: the server refused every method offered (" +
                          (list.empty() ? std::string("none usable") : list) + ")");
    rejected.setPasswordRefused(std::find_if(tried.begin(), tried.end(), [](const std::string& t) {
                                    return t == "password" || t == "keyboard-interactive";
                                }) != tried.end());
    throw rejected;
}
} // namespace sshcore
