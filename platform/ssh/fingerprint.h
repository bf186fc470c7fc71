// The host-key fingerprint text used everywhere: "SHA256:" + the unpadded base64 of the SHA-256 of the
// public-key blob (the form OpenSSH prints).
#pragma once

#include <QByteArrayView>
#include <QString>

QString sshFingerprint(QByteArrayView publicKeyBlob);
