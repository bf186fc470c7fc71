// File names as bytes and back without loss. A POSIX name is any bytes; one that is not UTF-8 still has to
// reach the same file again, so each byte that is not part of valid UTF-8 becomes the lone surrogate
// U+DC80 + byte, which valid UTF-8 never yields, and nameBytes turns it back into that byte. Text that holds
// no such stand-in converts as UTF-8.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace nuvrel::net {

QString nameFromBytes(QByteArrayView bytes);
QByteArray nameBytes(const QString& name);

} // namespace nuvrel::net
