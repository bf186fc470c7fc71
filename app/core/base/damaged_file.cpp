#include "app/core/base/damaged_file.h"

#include "app/core/base/diag.h"
#include "app/core/base/json_read.h"
#include "app/core/base/json_text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

// The "name" of an entry that could not be read otherwise, so that the user knows what is missing.
QString readableName(const nlohmann::ordered_json& item) {
    if (!item.is_object()) return {};
    const auto name = item.find("name");
    if (name == item.end() || !name->is_string()) return {};
    return QString::fromStdString(name->get<std::string>()).trimmed();
}

} // namespace

SetAsideFile keepAside(const QString& file, const QString& problem, int skipped,
                       const std::function<qint64()>& nowMs) {
    const qint64 now = nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
    const QString aside = file + QStringLiteral(".damaged-") + QString::number(now);
    Diag::log(
        QStringLiteral("%1 unreadable (%2), kept as %3").arg(QFileInfo(file).fileName(), problem, aside));
    if (!QFile::copy(file, aside))
        throw std::runtime_error(
            QStringLiteral("Cannot keep the damaged file %1 as %2").arg(file, aside).toStdString());
    // The copy takes the original's mode, which an older version may have made wider.
    QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner);
    return {file, aside, skipped};
}

QCoro::Task<std::optional<SetAsideFile>> loadOrSetAside(QString file, std::function<QCoro::Task<void>()> read,
                                                        std::function<qint64()> nowMs) {
    QString problem;
    try {
        co_await read();
        co_return std::nullopt;
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    co_return keepAside(file, problem, 0, nowMs);
}

QCoro::Task<std::optional<SetAsideFile>>
readListSettingAside(QString file, std::function<void(const nlohmann::ordered_json&)> take,
                     std::function<qint64()> nowMs) {
    QFile f(file);
    if (!f.exists()) co_return std::nullopt;
    nlohmann::ordered_json doc;
    try {
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
        const QByteArray bytes = f.readAll();
        doc = jsontext::parse(jsontext::view(bytes));
        if (!doc.is_array()) throw JsonFormatError("the file is not a list");
    } catch (const std::exception& e) {
        co_return keepAside(file, QString::fromUtf8(e.what()), 0, nowMs);
    }
    int skipped = 0;
    QString firstProblem;
    QStringList names;
    for (const auto& item : doc) {
        try {
            take(item);
        } catch (const std::exception& e) {
            if (skipped++ == 0) firstProblem = QString::fromUtf8(e.what());
            if (const QString name = readableName(item); !name.isEmpty()) names << name;
        }
    }
    if (skipped == 0) co_return std::nullopt;
    SetAsideFile aside =
        keepAside(file, QStringLiteral("%1 entries left out, first: %2").arg(skipped).arg(firstProblem),
                  skipped, nowMs);
    aside.skippedNames = names;
    co_return aside;
}
