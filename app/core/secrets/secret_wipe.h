// Overwrites a buffer that held secret bytes, so that freed memory keeps no copy of them.
#pragma once

#include <QByteArray>
#include <openssl/crypto.h>

inline void wipeBytes(QByteArray& b) {
    if (!b.isEmpty()) OPENSSL_cleanse(b.data(), static_cast<size_t>(b.size()));
}
