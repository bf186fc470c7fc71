/*
 * Captures the current stack with the C library's backtrace and turns each address into "function
 * (module+offset)" through dladdr and the C++ ABI demangler. Frames of Qt's message logging are
 * dropped. logUncaught joins that text to an escaped exception's message for the diagnostic log.
 * Without those headers, stackTop returns an empty text and logUncaught logs the message alone.
 */
#include "app/core/base/stack_trace.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"

#include <QFileInfo>
#include <QStringList>

#if __has_include(<execinfo.h>) && __has_include(<dlfcn.h>) && __has_include(<cxxabi.h>)
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#define NUVREL_HAS_BACKTRACE 1
#endif

namespace {

#ifdef NUVREL_HAS_BACKTRACE
// "function (module+offset)", the function demangled when the module exports its name.
QString describeFrame(void* address) {
    Dl_info info{};
    // An address that dladdr cannot place in any loaded module is shown as bare hex.
    if (!dladdr(address, &info)) return QStringLiteral("0x") + QString::number(quintptr(address), 16);
    const QString module =
        info.dli_fname ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName() : QStringLiteral("?");
    const quintptr base = quintptr(info.dli_fbase);
    // The offset is measured from the module's load base; an address 0x1234 past the base reads
    // "module+0x1234".
    const QString where = QStringLiteral("%1+0x%2").arg(module).arg(quintptr(address) - base, 0, 16);
    if (!info.dli_sname) return where;
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : info.dli_sname);
    // __cxa_demangle allocates with malloc, so its result is released with std::free; freeing a
    // null pointer does nothing.
    std::free(demangled);
    return name + QStringLiteral(" (") + where + QLatin1Char(')');
}

bool isLoggingFrame(const QString& frame) {
    return frame.startsWith(QLatin1String("qt_message")) ||
           frame.startsWith(QLatin1String("QMessageLogger::")) ||
           frame.startsWith(QLatin1String("qt_assert")) || frame.startsWith(QLatin1String("qFatal"));
}
#endif

} // namespace

QString stackTop(int frames, int skip) {
#ifdef NUVREL_HAS_BACKTRACE
    constexpr int depth = 48;
    void* addresses[depth];
    const int got = backtrace(addresses, depth);
    QStringList out;
    // Frame 0 is stackTop and frame 1 its caller, so 2 + skip starts above them. Logging frames
    // are skipped without counting toward `frames`.
    for (int i = 2 + skip; i < got && out.size() < frames; ++i) {
        const QString frame = describeFrame(addresses[i]);
        if (!isLoggingFrame(frame)) out << frame;
    }
    return out.join(QStringLiteral(" | "));
#else
    Q_UNUSED(frames);
    Q_UNUSED(skip);
    return {};
#endif
}

void logUncaught(std::exception_ptr error) {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    const QString stack = stackTop(4, 0);
    Diag::log(QStringLiteral("uncaught: ") + text + (stack.isEmpty() ? QString() : QLatin1Char(' ') + stack));
}
