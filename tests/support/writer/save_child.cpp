// A separate process that saves one file through the atomic replace, for tests that need a real writer to
// die in the middle of a save or to see its calls to the file system.
//   save_child hold <target> <bytes>   writes <bytes> bytes; inside the flush of the temporary file it says
//                                      "holding" on its standard output and waits there until it is killed
//   save_child trace <target> <bytes>  saves and prints each rename and flush in the order they happen
// The flush and the rename are the C library's, wrapped here: calls from the writer reach these first.
#include "platform/net/atomic_file.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Mode { hold, trace };
Mode mode = Mode::trace;

void say(const std::string& line) {
    const std::string out = line + "\n";
    (void)!::write(STDOUT_FILENO, out.data(), out.size());
}

std::string pathOf(int fd) {
    char link[64], buf[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string("?");
}

} // namespace

extern "C" int fsync(int fd) {
    using Fn = int (*)(int);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (mode == Mode::hold && !folder) {
        say("holding");
        for (;;)
            ::pause();
    }
    const int rc = real(fd);
    if (mode == Mode::trace) say((folder ? "fsync folder " : "fsync file ") + pathOf(fd));
    return rc;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    using Fn = int (*)(const char*, const char*);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "rename"));
    const int rc = real(from, to);
    if (mode == Mode::trace) say(std::string("rename ") + to);
    return rc;
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    mode = std::strcmp(argv[1], "hold") == 0 ? Mode::hold : Mode::trace;
    const QByteArray bytes(std::atoi(argv[3]), 'x');
    const auto failed = nuvrel::net::atomicReplace(QString::fromLocal8Bit(argv[2]), bytes);
    say(failed ? "failed" : "saved");
    return failed ? 1 : 0;
}
