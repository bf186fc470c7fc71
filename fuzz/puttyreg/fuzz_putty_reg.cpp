// Fuzzes the PuTTY saved-sessions reader: the bytes as reg writes them (UTF-16LE after FF FE, else UTF-8),
// then the sessions, and every value line as a forward list.
#include "app/core/import/build_hosts.h"
#include "app/core/import/putty_reg.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = decodeRegFile(bytes);
    const std::vector<ImportedServer> servers = parsePuttyReg(text);
    for (const ImportedServer& s : servers) {
        (void)s.toString();
        if (s.proxyJump)
            for (const QString& hop : jumpHops(*s.proxyJump))
                (void)parseJumpSpec(hop);
    }
    // The sessions as an import would build them, jumps and all.
    (void)buildHosts(servers, QStringLiteral("me"), {}, {}, servers);
    for (const QString& line : text.split(u'\n')) {
        (void)parsePuttyForwards(line, true);
        (void)parseJumpSpec(line);
    }
    return 0;
}
