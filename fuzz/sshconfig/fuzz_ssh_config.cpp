// Fuzzes the OpenSSH configuration reader: words, blocks, includes and forward texts. The include
// reader answers every path with the input's own text, so nesting and fan-out limits are driven too.
#include "app/core/hosts/forward_text.h"
#include "app/core/import/ssh_config.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    int reads = 0;
    const SshIncludeReader reader = [&](const QString& path) -> std::vector<SshIncludedFile> {
        if (++reads > 8) return {};
        // Alternately a file already being read and a new one, so the include stack is driven too.
        return {{path, text}, {QString::number(reads), path}};
    };
    for (const ImportedServer& s : parseSshConfig(text, QStringLiteral("/home/f"), reader))
        (void)s.toString();
    for (const QString& line : text.split(u'\n')) {
        const QStringList words = sshConfigWords(line);
        (void)hostPatternsMatch(words, line);
        if (words.size() >= 2) {
            (void)forwardtext::forward(ForwardKind::local, words[0], words[1]);
            (void)forwardtext::forward(ForwardKind::dynamic, words[1], std::nullopt);
        }
    }
    return 0;
}
