/*
 * A one-connection SSH server built on libssh for tests: it runs on its own thread and counts the
 * input bytes that reach the shell channel, noting the count each time a window size arrives.
 * Hooks gives the libssh callbacks a way back to the server. Every callback changes the shared
 * counters only while holding m_ and then wakes changed_. Once the shell is open, serve() stops
 * reading until release() or the destructor sets released_.
 */
#include "shell_order_server.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

// Lives on serve()'s stack and is the userdata for both the server and channel callbacks, so it
// must outlive the session, which serve() frees before returning.
struct ShellOrderServer::Hooks {
    ShellOrderServer* server = nullptr;
    ssh_channel channel = nullptr;
    ssh_channel_callbacks_struct channelCbs{};

    static ShellOrderServer& of(void* userdata) { return *static_cast<Hooks*>(userdata)->server; }

    static int password(ssh_session, const char*, const char*, void*) { return SSH_AUTH_SUCCESS; }
    static ssh_channel openSession(ssh_session s, void* userdata) {
        auto* h = static_cast<Hooks*>(userdata);
        if (h->channel) return nullptr; // one shell only
        h->channel = ssh_channel_new(s);
        ssh_set_channel_callbacks(h->channel, &h->channelCbs);
        return h->channel;
    }
    static int pty(ssh_session, ssh_channel, const char*, int, int, int, int, void*) { return 0; }
    static int shell(ssh_session, ssh_channel, void* userdata) {
        ShellOrderServer& s = of(userdata);
        std::lock_guard lk(s.m_);
        s.shellOpen_ = true;
        s.changed_.notify_all();
        return 0;
    }
    static int windowChange(ssh_session, ssh_channel, int cols, int rows, int, int, void* userdata) {
        ShellOrderServer& s = of(userdata);
        std::lock_guard lk(s.m_);
        // Stamps each size with the bytes counted so far: if 5 bytes came before an 80x24 change,
        // the entry is {5, 80, 24}.
        s.sizes_.push_back({s.bytes_, cols, rows});
        return 0;
    }
    static int data(ssh_session, ssh_channel, void*, uint32_t len, int, void* userdata) {
        ShellOrderServer& s = of(userdata);
        std::lock_guard lk(s.m_);
        s.bytes_ += len;
        s.changed_.notify_all();
        // Returning len tells libssh that every byte was consumed.
        return int(len);
    }
};

ShellOrderServer::ShellOrderServer() {
    ssh_key key = nullptr;
    ssh_bind bind = ssh_bind_new();
    if (!bind || ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK ||
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK)
        throw std::runtime_error("shell order server: no host key");
    bind_ = bind; // owns the key now
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    int any = 0;
    if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1") != SSH_OK ||
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDPORT, &any) != SSH_OK ||
        ssh_bind_listen(bind) != SSH_OK)
        throw std::runtime_error("shell order server: listen failed");
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(ssh_bind_get_fd(bind), reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error("shell order server: no port");
    port_ = ntohs(sa.sin_port);
    // Started last, because serve() reads bind_ and stop_ and a waiter may need port_.
    thread_ = std::thread([this] { serve(); });
}

ShellOrderServer::~ShellOrderServer() {
    {
        std::lock_guard lk(m_);
        // Setting released_ first lets serve() leave its wait even with the shell open, so it can
        // reach the stop check below.
        released_ = true;
        changed_.notify_all();
    }
    char b = 0;
    (void)!::write(stop_[1], &b, 1);
    thread_.join();
    ssh_bind_free(static_cast<ssh_bind>(bind_));
    ::close(stop_[0]);
    ::close(stop_[1]);
}

void ShellOrderServer::release() {
    std::lock_guard lk(m_);
    released_ = true;
    changed_.notify_all();
}

uint64_t ShellOrderServer::waitForBytes(uint64_t n) {
    std::unique_lock lk(m_);
    // ended_ lets a waiter return with fewer than n bytes once the connection is over.
    changed_.wait(lk, [&] { return bytes_ >= n || ended_; });
    return bytes_;
}

std::vector<ShellOrderServer::Size> ShellOrderServer::sizes() const {
    std::lock_guard lk(m_);
    return sizes_;
}

void ShellOrderServer::serve() {
    pollfd p[2] = {{ssh_bind_get_fd(static_cast<ssh_bind>(bind_)), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // Retries only when poll fails. A return means the listener is readable or a stop byte came.
    while (::poll(p, 2, -1) < 0) {
    }
    ssh_session s = ssh_new();
    Hooks hooks;
    hooks.server = this;
    hooks.channelCbs.userdata = &hooks;
    hooks.channelCbs.channel_pty_request_function = Hooks::pty;
    hooks.channelCbs.channel_shell_request_function = Hooks::shell;
    hooks.channelCbs.channel_pty_window_change_function = Hooks::windowChange;
    hooks.channelCbs.channel_data_function = Hooks::data;
    ssh_callbacks_init(&hooks.channelCbs);
    ssh_server_callbacks_struct serverCbs{};
    serverCbs.userdata = &hooks;
    serverCbs.auth_password_function = Hooks::password;
    serverCbs.channel_open_request_session_function = Hooks::openSession;
    ssh_callbacks_init(&serverCbs);
    ssh_event event = nullptr;
    // A stop byte that is already there skips the accept, so the destructor does not wait for a
    // client that never comes.
    if (!p[1].revents && ssh_bind_accept(static_cast<ssh_bind>(bind_), s) == SSH_OK) {
        ssh_set_server_callbacks(s, &serverCbs);
        ssh_set_auth_methods(s, SSH_AUTH_METHOD_PASSWORD);
        if (ssh_handle_key_exchange(s) == SSH_OK) {
            event = ssh_event_new();
            ssh_event_add_session(event, s);
            for (;;) {
                {
                    // Once the shell is open nothing more is read until the test lets it.
                    std::unique_lock lk(m_);
                    changed_.wait(lk, [&] { return released_ || !shellOpen_; });
                }
                pollfd stop{stop_[0], POLLIN, 0};
                // A zero timeout checks for the stop byte without blocking and without reading it.
                if (::poll(&stop, 1, 0) > 0) break;
                // An error while the session is still connected keeps the loop going.
                if (ssh_event_dopoll(event, 100) == SSH_ERROR && !ssh_is_connected(s)) break;
            }
        }
    }
    if (event) ssh_event_free(event);
    {
        std::lock_guard lk(m_);
        // Set on every path out, including a failed accept or key exchange, so that waitForBytes
        // cannot block after serve() ends.
        ended_ = true;
        changed_.notify_all();
    }
    ssh_disconnect(s);
    ssh_free(s);
}
