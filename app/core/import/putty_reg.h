// Reader of PuTTY's saved sessions as the registry export ("reg export" of the Sessions key) writes them:
// one ImportedServer per usable SSH session. Pure text processing; the export itself is run elsewhere.
#pragma once

#include "app/core/import/imported_server.h"

#include <QByteArray>
#include <QString>
#include <vector>

// UTF-16LE after an FF FE mark (what "reg export" writes), otherwise UTF-8 with or without its mark;
// malformed sequences become replacement characters. Never fails.
QString decodeRegFile(const QByteArray& bytes);

// The SSH sessions in the order they first appear. "Default Settings", other protocols, sessions without a
// host and sessions with a value of the wrong type are skipped; nothing throws.
std::vector<ImportedServer> parsePuttyReg(const QString& text);

// PuTTY's "PortForwardings" value ("L8080=localhost:80,4R9000=h:9000,D1080"). With acceptAll, local and
// dynamic forwards without an explicit bind listen on all interfaces.
std::vector<PortForwardPtr> parsePuttyForwards(const QString& value, bool acceptAll);
