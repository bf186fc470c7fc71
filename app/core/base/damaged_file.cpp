#include "app/core/base/damaged_file.h"

#include "app/core/base/diag.h"
#include "app/core/base/json_read.h"
#include "app/core/base/json_text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// The "name" of an entry that could not be read otherwise, so that the user knows what is missing.
QString readableName(const nlohmann::ordered_json& item) {
    if (!item.is_object()) return {};
    const auto name = item.find("name");
    if (name == item.end() || !name->is_string()) return {};
    return QString::fromStdString(name->get<std::string>()).trimmed();
}

// The first "name" text in what is left of an entry whose text is broken or cut.
QString nameInText(std::string_view text) {
    static const QRegularExpression key(QStringLiteral("\"name\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\")"));
    const QRegularExpressionMatch m = key.match(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (!m.hasMatch()) return {};
    const nlohmann::ordered_json name = jsontext::parseOrDiscard(m.captured(1).toStdString());
    return name.is_string() ? QString::fromStdString(name.get<std::string>()).trimmed() : QString();
}

// The key of an object member whose text is broken or cut, when it is whole.
QString keyOf(std::string_view text) {
    static const QRegularExpression key(QStringLiteral("^\\s*(\"(?:[^\"\\\\]|\\\\.)*\")"));
    const QRegularExpressionMatch m = key.match(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (!m.hasMatch()) return {};
    const nlohmann::ordered_json name = jsontext::parseOrDiscard(m.captured(1).toStdString());
    return name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
}

// What can still be read of a list whose text is not JSON as a whole: each element whose own text is
// whole, in order. Nothing when the text does not begin as a list.
struct Salvaged {
    std::vector<nlohmann::ordered_json> items;
    int lost = 0;          // elements whose text is there but broken, and the one the cut went through
    QStringList lostNames; // the names of those where one can still be read
    bool cut = false;      // the text ends inside the list: what followed is gone
};

// The same for an object (`object`): each member whose own text is whole; a lost member is named by its key.
std::optional<Salvaged> salvage(std::string_view text, bool object) {
    size_t i = 0;
    const size_t n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
            ++i;
    };
    skipSpace();
    const char open = object ? '{' : '[', close = object ? '}' : ']';
    if (i >= n || text[i] != open) return std::nullopt;
    ++i;
    Salvaged out;
    auto lose = [&](std::string_view broken) {
        ++out.lost;
        const QString name = object ? keyOf(broken) : nameInText(broken);
        if (!name.isEmpty()) out.lostNames << name;
    };
    for (;;) {
        skipSpace();
        if (i >= n) {
            out.cut = true;
            break;
        }
        if (text[i] == close) break;
        // One element: up to the comma or bracket that closes it at its own depth.
        const size_t start = i;
        int depth = 0;
        bool inString = false, escaped = false, closed = false;
        for (; i < n; ++i) {
            const char ch = text[i];
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (ch == '\\')
                    escaped = true;
                else if (ch == '"')
                    inString = false;
                continue;
            }
            if (ch == '"') {
                inString = true;
            } else if (ch == '{' || ch == '[') {
                ++depth;
            } else if (ch == '}' || ch == ']') {
                if (depth == 0) {
                    closed = true;
                    break;
                }
                --depth;
            } else if (ch == ',' && depth == 0) {
                closed = true;
                break;
            }
        }
        const std::string_view one = text.substr(start, i - start);
        // An object or list cut right after its own end is still whole; anything else the cut went through.
        const bool whole =
            closed || (depth == 0 && !inString && !one.empty() && (one.back() == '}' || one.back() == ']'));
        nlohmann::ordered_json item = nlohmann::ordered_json();
        if (whole && object) {
            // A member alone, as an object of its own.
            std::string member(1, '{');
            member.append(one.data(), one.size());
            member.push_back('}');
            item = jsontext::parseOrDiscard(member);
        } else if (whole) {
            item = jsontext::parseOrDiscard(one);
        }
        if (whole && !item.is_discarded() && (!object || item.size() == 1))
            out.items.push_back(std::move(item));
        else
            lose(one);
        if (!closed) {
            out.cut = true;
            break;
        }
        if (text[i] == close) break;
        ++i; // the comma
    }
    return out;
}

} // namespace

std::optional<SalvagedObject> salvageObject(const QByteArray& text) {
    std::optional<Salvaged> got = salvage(jsontext::view(text), true);
    if (!got) return std::nullopt;
    SalvagedObject out;
    nlohmann::ordered_json members = nlohmann::ordered_json::object();
    for (auto& member : got->items)
        for (auto& [k, v] : member.items())
            members[k] = std::move(v);
    out.kept = int(members.size());
    out.members = jsontext::dump(members);
    out.lost = got->lost;
    out.lostNames = got->lostNames;
    out.cut = got->cut;
    return out;
}

StoreFileUnusable::StoreFileUnusable(QString path, QString reason)
    : AppError(AppErrorCode::storeFile,
               QStringLiteral("Cannot read %1 nor keep a copy of it (%2)").arg(path, reason)),
      path_(std::move(path)), reason_(std::move(reason)) {}

SetAsideFile keepAside(const QString& file, const QString& problem, int skipped,
                       const std::function<qint64()>& nowMs) {
    const qint64 now = nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
    const QString aside = file + QStringLiteral(".damaged-") + QString::number(now);
    Diag::log(
        QStringLiteral("%1 unreadable (%2), kept as %3").arg(QFileInfo(file).fileName(), problem, aside));
    if (!QFile::copy(file, aside)) throw StoreFileUnusable(file, problem);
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
    // A file cut short or damaged inside gives back every entry whose own text is whole.
    std::optional<Salvaged> salvaged;
    QString problem;
    try {
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
        const QByteArray bytes = f.readAll();
        try {
            doc = jsontext::parse(jsontext::view(bytes));
        } catch (const std::exception& e) {
            salvaged = salvage(jsontext::view(bytes), false);
            if (!salvaged) throw;
            problem = QString::fromUtf8(e.what());
            doc = nlohmann::ordered_json::array();
            for (auto& item : salvaged->items)
                doc.push_back(std::move(item));
        }
        if (!doc.is_array()) throw JsonFormatError("the file is not a list");
    } catch (const std::exception& e) {
        co_return keepAside(file, QString::fromUtf8(e.what()), 0, nowMs);
    }
    int skipped = salvaged ? salvaged->lost : 0;
    QString firstProblem = problem;
    QStringList names = salvaged ? salvaged->lostNames : QStringList();
    int unreadable = 0;
    for (const auto& item : doc) {
        try {
            take(item);
        } catch (const std::exception& e) {
            if (unreadable++ == 0 && firstProblem.isEmpty()) firstProblem = QString::fromUtf8(e.what());
            if (const QString name = readableName(item); !name.isEmpty()) names << name;
        }
    }
    skipped += unreadable;
    if (skipped == 0 && !salvaged) co_return std::nullopt;
    SetAsideFile aside =
        keepAside(file, QStringLiteral("%1 entries left out, first: %2").arg(skipped).arg(firstProblem),
                  skipped, nowMs);
    aside.skippedNames = names;
    aside.cut = salvaged && salvaged->cut;
    aside.kept = int(doc.size()) - unreadable;
    aside.damaged = salvaged.has_value();
    co_return aside;
}
