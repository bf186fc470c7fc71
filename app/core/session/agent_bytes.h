// The agent protocol's byte buffers (Qt-free, from nuvrel_core) as Qt's and back.
#pragma once

#include "nuvrel_core/agent_frames.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

inline QByteArray toQBytes(const nuvrel::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline nuvrel::ByteView viewOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}
