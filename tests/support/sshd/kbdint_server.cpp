/*
 * Runs a libssh server on a loopback port the kernel chose, with a freshly generated Ed25519 host
 * key. A thread waits on the listening socket and a stop pipe and handles one connection at a time
 * in serve(). serve() walks the client through the configured rounds of keyboard-interactive
 * prompts, records each set of answers under m_, and grants the login only when every round
 * matched. The destructor writes the stop byte and shuts down a connection in progress, both under
 * m_, so serve either never starts on a new client or sees its socket shut.
 */
#include "kbdint_server.h"

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

ssh_bind asBind(void* p) {
    return static_cast<ssh_bind>(p);
}

// Sends the questions of one round in answer to the client's request.
void ask(ssh_message msg, const KbdintServer::Round& round) {
    // texts points into the round's strings and echo holds 1 or 0 per prompt, in the form libssh
    // takes; both must live until the request call returns.
    std::vector<const char*> texts;
    std::vector<char> echo;
    for (const KbdintServer::Prompt& p : round) {
        texts.push_back(p.text.c_str());
        echo.push_back(p.echo ? 1 : 0);
    }
    ssh_message_auth_interactive_request(msg, "stand-in", round.empty() ? "Notice: nothing to answer" : "",
                                         unsigned(round.size()), texts.data(), echo.data());
}

} // namespace

KbdintServer::KbdintServer(std::vector<Round> rounds) : rounds_(std::move(rounds)) {
    ssh_key key = nullptr;
    ssh_bind bind = ssh_bind_new();
    // Any failure to make the host key throws before a socket exists.
    if (!bind || ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK ||
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK)
        throw std::runtime_error("kbdint server: no host key");
    bind_ = bind; // owns the key now
    int any = 0;
    // Port 0 lets the kernel pick a free port, which getsockname below reads back.
    if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1") != SSH_OK ||
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDPORT, &any) != SSH_OK ||
        ssh_bind_listen(bind) != SSH_OK)
        throw std::runtime_error("kbdint server: listen failed");
    fd_ = ssh_bind_get_fd(bind);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error("kbdint server: no port");
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] {
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            if (p[1].revents) return;
            // serve() handles a whole connection before the thread polls again, so a second client
            // waits in the listen queue.
            serve();
        }
    });
}

KbdintServer::~KbdintServer() {
    {
        std::lock_guard lk(m_);
        char b = 0;
        (void)!::write(stop_[1], &b, 1);
        // A connection in progress ends at once.
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }
    thread_.join();
    ssh_bind_free(asBind(bind_)); // closes the listening socket
    ::close(stop_[0]);
    ::close(stop_[1]);
}

std::vector<std::vector<std::string>> KbdintServer::answers() const {
    std::lock_guard lk(m_);
    // Returned as a copy, so the caller can read it without holding m_ while serve keeps
    // appending.
    return answers_;
}

void KbdintServer::serve() {
    ssh_session s = ssh_new();
    long seconds = 20; // a client that stops answering
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &seconds);
    bool accepted = ssh_bind_accept(asBind(bind_), s) == SSH_OK;
    {
        std::lock_guard lk(m_);
        pollfd stop{stop_[0], POLLIN, 0};
        // The stop check and the setting of client_ share the destructor's lock: if the stop byte
        // came first the client is not served; otherwise the destructor finds client_ and shuts it
        // down.
        if (accepted && ::poll(&stop, 1, 0) == 0) client_ = ssh_get_fd(s);
    }
    if (client_ >= 0 && ssh_handle_key_exchange(s) == SSH_OK) {
        size_t round = 0;
        bool right = true;
        // ssh_message_get returns null once the session ends or fails, which ends serving this
        // client.
        while (ssh_message msg = ssh_message_get(s)) {
            if (ssh_message_type(msg) == SSH_REQUEST_AUTH &&
                ssh_message_subtype(msg) == SSH_AUTH_METHOD_INTERACTIVE) {
                // A response answers the round asked last; any other interactive request starts
                // over from round 0 with right reset.
                if (ssh_message_auth_kbdint_is_response(msg)) {
                    std::vector<std::string> got;
                    for (int i = 0, n = ssh_userauth_kbdint_getnanswers(s); i < n; ++i)
                        got.emplace_back(ssh_userauth_kbdint_getanswer(s, unsigned(i)));
                    {
                        std::lock_guard lk(m_);
                        answers_.push_back(got);
                    }
                    // Example with two one-prompt rounds: the first request asks round 0. A
                    // matching response sets round to 1 and asks that round; the next response
                    // sets round to 2, past the end, so success follows only if both matched. With
                    // no rounds, the first request succeeds at once.
                    right = right && round < rounds_.size() && got.size() == rounds_[round].size();
                    for (size_t i = 0; right && i < got.size(); ++i)
                        right = got[i] == rounds_[round][i].expected;
                    ++round;
                } else {
                    round = 0;
                    right = true;
                }
                if (round < rounds_.size()) {
                    ask(msg, rounds_[round]);
                } else if (right) {
                    // Counted before the reply is sent, so a test that sees the login succeed also
                    // sees the count.
                    ++logins_;
                    ssh_message_auth_reply_success(msg, 0);
                } else {
                    // A wrong login is refused with keyboard-interactive as the only method to
                    // continue, so the client may try the rounds again.
                    ssh_message_auth_set_methods(msg, SSH_AUTH_METHOD_INTERACTIVE);
                    ssh_message_reply_default(msg);
                }
            } else {
                // Other methods are refused; channels and requests are not served.
                if (ssh_message_type(msg) == SSH_REQUEST_AUTH)
                    ssh_message_auth_set_methods(msg, SSH_AUTH_METHOD_INTERACTIVE);
                ssh_message_reply_default(msg);
            }
            ssh_message_free(msg);
        }
    }
    {
        std::lock_guard lk(m_);
        // client_ is cleared under the lock, so a destructor running now does not shut down a
        // socket that is about to be freed.
        client_ = -1;
    }
    ssh_disconnect(s);
    ssh_free(s);
}
