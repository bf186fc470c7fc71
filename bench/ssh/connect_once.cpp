// One connection as the application opens it, in a process of its own: bench_ssh times this program from
// outside exactly as it times ssh. Arguments: the data folder, the host's id, the command. Prints the
// command's output; exit status 0 when it ran. With --start-only it exits at once (its start alone).
#include "bench/common/bench_stage.h"
#include "bench/ssh/app_connect.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The process start alone: the libraries loaded and the application object made.
    if (argc == 2 && QByteArrayView(argv[1]) == "--start-only") return 0;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATA-FOLDER HOST-ID COMMAND\n", argv[0]);
        return 2;
    }
    try {
        const QByteArray out =
            wait(connectLikeTheApp(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                   QString::fromLocal8Bit(argv[3])));
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return out.isEmpty() ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "connect failed: %s\n", e.what());
        return 1;
    }
}
