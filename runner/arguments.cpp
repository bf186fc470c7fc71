/*
 * Turns argv into text and picks the link out of it; only the first argument starting with
 * "nuvrel:" in any case is returned.
 */
#include "runner/arguments.h"

namespace nuvrel::runner {

QStringList argumentsFromArgv(int argc, char** argv) {
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}

// Scans in order, so the earliest match wins.
std::optional<QString> linkFromArguments(const QStringList& arguments) {
    for (const QString& arg : arguments)
        if (arg.startsWith(QLatin1String("nuvrel:"), Qt::CaseInsensitive)) return arg;
    return std::nullopt;
}

} // namespace nuvrel::runner
