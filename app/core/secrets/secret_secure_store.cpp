#include "app/core/secrets/secret_secure_store.h"

#include "app/core/secrets/secret_errors.h"
#include "app/core/secrets/secret_wipe.h"
#include "platform/plugins/secure_storage.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <vector>

namespace {

constexpr QChar marker = QChar(0x01);
constexpr int maxParts = 4096; // far above any real secret; bounds the clean-up of stray parts

struct Header {
    int generation = 0;
    int count = 0;
    QString digest;
};

QString digestOf(const QByteArray& utf8) {
    return QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(16));
}

std::optional<Header> parseHeader(const QString& name, const QString& stored) {
    if (!stored.startsWith(marker)) return std::nullopt;
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("\\x{1}parts:([01]):([1-9][0-9]{0,4}):([0-9a-f]{16})")));
    const auto m = re.match(stored);
    // Plain values that begin with the marker are always stored in parts, so this is a damaged header.
    if (!m.hasMatch()) throw SecretDamaged(name);
    Header h{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3)};
    if (h.count > maxParts) throw SecretDamaged(name);
    return h;
}

QString headerText(const Header& h) {
    return QString(marker) + QStringLiteral("parts:%1:%2:%3").arg(h.generation).arg(h.count).arg(h.digest);
}

QString partKey(const QString& name, int generation, int index) {
    return name + QStringLiteral("#%1.%2").arg(generation).arg(index);
}

// Cuts UTF-8 text into pieces of at most `limit` bytes, never inside a character.
std::vector<QByteArray> split(const QByteArray& utf8, int limit) {
    std::vector<QByteArray> parts;
    qsizetype at = 0;
    while (at < utf8.size()) {
        qsizetype end = std::min<qsizetype>(at + limit, utf8.size());
        if (end < utf8.size())
            while (end > at + 1 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
                --end;
        parts.push_back(utf8.mid(at, end - at));
        at = end;
    }
    return parts;
}

// The value behind a header, from its parts; SecretDamaged when one is missing or the digest differs.
QString joinParts(const QString& name, const Header& header,
                  const std::vector<std::optional<QString>>& parts) {
    QByteArray joined;
    for (const auto& part : parts) {
        if (!part) {
            wipeBytes(joined);
            throw SecretDamaged(name);
        }
        joined += part->toUtf8();
    }
    if (static_cast<int>(parts.size()) != header.count || digestOf(joined) != header.digest) {
        wipeBytes(joined);
        throw SecretDamaged(name);
    }
    QString value = QString::fromUtf8(joined);
    wipeBytes(joined);
    return value;
}

} // namespace

SecureSecretStore::SecureSecretStore(nuvrel::plugins::SecureStorage* storage, int maxValueBytes,
                                     std::function<void()> onStored)
    : storage_(storage), maxValueBytes_(std::max(maxValueBytes, 64)), onStored_(std::move(onStored)) {}

QCoro::Task<std::optional<QString>> SecureSecretStore::read(QString name) {
    auto hold = co_await chain_.acquire();
    std::optional<QString> stored = co_await storage_->read(name);
    const auto header = stored ? parseHeader(name, *stored) : std::nullopt;
    if (!header) co_return stored;
    std::vector<std::optional<QString>> parts;
    for (int i = 1; i <= header->count; ++i) {
        parts.push_back(co_await storage_->read(partKey(name, header->generation, i)));
        if (!parts.back()) break;
    }
    co_return joinParts(name, *header, parts);
}

QCoro::Task<void> SecureSecretStore::write(QString name, QString value) {
    auto hold = co_await chain_.acquire();
    std::optional<Header> old;
    if (const auto stored = co_await storage_->read(name)) {
        try {
            old = parseHeader(name, *stored);
        } catch (const SecretDamaged&) {
            // Overwritten below; its stray parts go with the clean-up.
        }
    }
    QByteArray utf8 = value.toUtf8();
    if (utf8.size() <= maxValueBytes_ && !value.startsWith(marker)) {
        wipeBytes(utf8);
        co_await storage_->write(name, value);
        if (onStored_) onStored_();
        co_await dropStaleParts(name, -1, 0, old ? old->count : 0);
        co_return;
    }
    // The new parts go to the generation the header does not point at, then the header switches over:
    // until that moment the old value stays whole.
    Header header{old ? 1 - old->generation : 0, 0, digestOf(utf8)};
    auto parts = split(utf8, maxValueBytes_);
    wipeBytes(utf8);
    header.count = static_cast<int>(parts.size());
    try {
        for (int i = 0; i < header.count; ++i) {
            co_await storage_->write(partKey(name, header.generation, i + 1), QString::fromUtf8(parts[i]));
            wipeBytes(parts[i]);
        }
    } catch (...) {
        for (auto& p : parts)
            wipeBytes(p);
        throw;
    }
    co_await storage_->write(name, headerText(header));
    if (onStored_) onStored_();
    co_await dropStaleParts(name, header.generation, header.count, old ? old->count : 0);
}

QCoro::Task<void> SecureSecretStore::remove(QString name) {
    auto hold = co_await chain_.acquire();
    int oldCount = 0;
    if (const auto stored = co_await storage_->read(name)) {
        try {
            if (const auto old = parseHeader(name, *stored)) oldCount = old->count;
        } catch (const SecretDamaged&) {
        }
    }
    co_await storage_->remove(name); // the header first: no reader ever sees a header without its parts
    co_await dropStaleParts(name, -1, 0, oldCount);
}

QCoro::Task<void> SecureSecretStore::dropStaleParts(QString name, int liveGeneration, int liveCount,
                                                    int oldCount) {
    for (int generation : {0, 1})
        co_await dropParts(name, generation, generation == liveGeneration ? liveCount + 1 : 1, oldCount);
}

QCoro::Task<void> SecureSecretStore::dropParts(QString name, int generation, int from, int knownEnd) {
    // Up to the count an old header gave, parts go even across gaps; past it, until the first one missing.
    int i = from;
    for (; i <= std::min(knownEnd, maxParts); ++i)
        co_await storage_->remove(partKey(name, generation, i));
    for (; i <= maxParts; ++i) {
        const QString key = partKey(name, generation, i);
        if (!co_await storage_->read(key)) break;
        co_await storage_->remove(key);
    }
}
