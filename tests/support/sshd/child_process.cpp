/*
 * Forks a child whose standard output is a pipe and whose standard input and error are /dev/null.
 * It then reads the pipe until end of file or the deadline, kills the child on timeout, and reaps
 * it on every path after a successful fork.
 */
#include "child_process.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

QByteArray runChild(const QString& program, const QStringList& args, bool* ok, int limitMs) {
    if (ok) *ok = false;
    // Everything the child needs is made before the fork: it only redirects and execs.
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    // argv points into the buffers held by words, so words must stay alive until execvp.
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    // O_CLOEXEC closes both pipe ends in the child at exec; the copy dup2 puts on standard output
    // carries no such flag, so only that one reaches the program.
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's write end is closed before this check so it happens on both paths; without it,
    // read would never see end of file.
    if (pid < 0) {
        ::close(out[0]);
        return {};
    }
    QByteArray output;
    QDeadlineTimer deadline(limitMs);
    bool ended = false;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means the deadline passed with nothing to read, and a negative value means poll
        // failed; either way ended stays false, so the child is killed.
        if (ready <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // End of file: every copy of the write end has been closed.
        if (n <= 0) {
            ended = true;
            break;
        }
        output.append(buf, n);
    }
    ::close(out[0]);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program that could not be executed exits with 127 and so reports failure; the output read
    // so far is returned either way.
    if (ok) *ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}
