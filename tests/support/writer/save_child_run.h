// Runs tests/support/writer/save_child: a real writer process, killed in the middle of a save or traced
// through one. Plain fork and exec, as the other helper programs of the tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace savechild {

struct Outcome {
    QByteArray output;   // what the child printed
    bool killed = false; // killed by SIGKILL (in `hold` mode, once it said "holding")
    int exitCode = -1;   // its exit status when it exited by itself
};

// `hold`: SIGKILLs the child as soon as it says it is inside the save. The output is read until then (or
// until the child ends), with `limitMs` only as a safety net.
inline Outcome runSaveChild(const char* mode, const QString& target, int bytes, int limitMs = 60000) {
    Outcome o;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return o;
    const QByteArray path = NUVREL_SAVE_CHILD, file = QFile::encodeName(target),
                     size = QByteArray::number(bytes);
    const QByteArray modeArg(mode);
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(modeArg.constData()),
                    const_cast<char*>(file.constData()), const_cast<char*>(size.constData()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return o;
    }
    const bool hold = QByteArray(mode) == "hold";
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, limitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        o.output.append(buf, n);
        if (hold && o.output.contains("holding\n")) break;
    }
    ::close(out[0]);
    if (hold) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    o.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    return o;
}

} // namespace savechild
