// Fuzzes the PuTTY key reader. Inputs asking for more Argon2 work than 8 MiB and one pass are read without
// passphrase only (the reader then stops before deriving), so each run stays short.
#include "app/core/keys/key_errors.h"
#include "app/core/keys/putty_key.h"

#include <QRegularExpression>
#include <QString>
#include <cstdint>

namespace {

bool cheapDerivation(const QString& text) {
    static const QRegularExpression param(QStringLiteral("^Argon2-(Memory|Passes|Parallelism): *(\\d+)"),
                                          QRegularExpression::MultilineOption);
    auto it = param.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const qulonglong v = m.captured(2).left(12).toULongLong();
        if (m.captured(1) == QLatin1String("Memory") ? v > 8192 : v > 1) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)isEncryptedPpk(text);
    } catch (const KeyFileError&) {
    }
    try {
        (void)parsePpk(text, cheapDerivation(text) ? std::optional<QString>("fixture pass") : std::nullopt);
    } catch (const KeyFileError&) {
    }
    return 0;
}
