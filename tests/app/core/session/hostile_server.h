// A server that greets every connection with its version line and at once says goodbye (SSH_MSG_DISCONNECT)
// with a reason of the test's choosing: a peer whose words reach our error texts and the log.
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QTcpServer>
#include <QTcpSocket>

class GoodbyeServer {
  public:
    explicit GoodbyeServer(QByteArray reason) {
        // Before the key exchange a packet is plain: its payload and at least four bytes of padding,
        // eight-byte aligned.
        QByteArray payload;
        QDataStream p(&payload, QIODevice::WriteOnly);
        p << quint8(1) << quint32(2) << quint32(reason.size());
        payload += reason + QByteArray(4, '\0'); // and an empty language tag
        int pad = 8 - int(5 + payload.size()) % 8;
        if (pad < 4) pad += 8;
        QByteArray packet;
        QDataStream out(&packet, QIODevice::WriteOnly);
        out << quint32(1 + payload.size() + pad) << quint8(pad);
        goodbye_ = packet + payload + QByteArray(pad, '\0');
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = server_.nextPendingConnection()) {
                peer->write("SSH-2.0-goodbye\r\n");
                // The goodbye once the client's version line and its first packet (its offer for the key
                // exchange) are in: the client then waits for the server's packets.
                QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                    const QByteArray in = peer->peek(1 << 20);
                    const qsizetype line = in.indexOf('\n');
                    if (peer->property("said").toBool() || line < 0 || in.size() < line + 5) return;
                    const auto* len = reinterpret_cast<const uchar*>(in.constData() + line + 1);
                    const qsizetype packet =
                        (qsizetype(len[0]) << 24) | (len[1] << 16) | (len[2] << 8) | len[3];
                    if (in.size() < line + 5 + packet) return;
                    peer->setProperty("said", true);
                    peer->write(goodbye_);
                });
            }
        });
    }
    bool listening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }

  private:
    QTcpServer server_;
    QByteArray goodbye_;
};
