#include "app/core/base/json_file.h"

#include <QByteArray>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, int err) {
    throw std::runtime_error(QStringLiteral("%1 %2: %3")
                                 .arg(what, path, QString::fromLocal8Bit(std::strerror(err)))
                                 .toStdString());
}

} // namespace

void replaceFileAtomic(const QString& path, const QByteArray& bytes, const TempSuffixSource& suffix) {
    using Step = nuvrel::net::AtomicReplaceFailure::Step;
    const auto failed = nuvrel::net::atomicReplace(path, bytes, {.suffix = suffix});
    if (!failed) return;
    switch (failed->step) {
    case Step::folder:
        fail(QStringLiteral("Cannot create folder for"), path, failed->code);
    case Step::create:
        fail(QStringLiteral("Cannot write"), failed->temporary, failed->code);
    case Step::write:
    case Step::size:
        fail(QStringLiteral("Cannot write"), path, failed->code);
    case Step::replace:
        fail(QStringLiteral("Cannot replace"), path, failed->code);
    }
    fail(QStringLiteral("Cannot write"), path, failed->code);
}

QCoro::Task<void> writeJsonAtomic(QString path, const nlohmann::ordered_json& value,
                                  TempSuffixSource suffix) {
    // Encoded at the call, so later changes of the caller's objects do not reach this write. The write itself
    // is a small local file and completes before the task returns, so writes of one path land in call order.
    const std::string text = value.dump();
    replaceFileAtomic(path, QByteArray::fromStdString(text), suffix);
    co_return;
}

int removeSaveLeftovers(const QString& path) {
    return nuvrel::net::removeReplaceLeftovers(path);
}
