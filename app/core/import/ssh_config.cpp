/*
 * Parses OpenSSH client configuration text, together with the files it includes, into one
 * ImportedServer per literal Host alias. Parser reads the lines into a flat list of Blocks, one
 * per Host or Match section plus a leading catch-all block, and records in each block the first
 * value of the keywords it needs and its forwards. Include lines read other files through the
 * injected reader and nest their blocks under the including block through `guard`. After parsing,
 * servers() collects the aliases and serverFor replays the blocks in file order for each one, so
 * the first value found for a keyword wins. The exported helpers split lines into words, match and
 * convert Host patterns, build forwards and expand "~".
 */
#include "app/core/import/ssh_config.h"

#include "app/core/hosts/forward_text.h"
#include "app/core/import/ssh_config_include.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <array>
#include <limits>

namespace {

// Only space and tab separate words; other whitespace is removed earlier when the whole line is
// trimmed.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool hasWildcard(QStringView s) {
    return s.contains(u'*') || s.contains(u'?');
}

bool sameChar(QChar a, QChar b, bool caseSensitive) {
    return a == b || (!caseSensitive && a.toCaseFolded() == b.toCaseFolded());
}

// Iterative glob match with one backtrack point: linear in practice, O(n*m) at worst, never exponential.
bool globMatch(QStringView glob, QStringView text, bool caseSensitive) {
    // starG and starT remember the last "*" and the text position just after what it has absorbed;
    // a mismatch retries with that star taking one more character. Trace "a*c" on "abxc": the star
    // absorbs "b", then "bx", and then "c" matches at the end, so the result is true.
    qsizetype g = 0, t = 0, starG = -1, starT = 0;
    auto step = [&](qsizetype at) { // "?" takes a whole surrogate pair
        return (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) ? 2 : 1;
    };
    while (t < text.size()) {
        if (g < glob.size() && glob[g] == u'*') {
            starG = g++;
            starT = t;
        } else if (g < glob.size() && glob[g] == u'?') {
            ++g;
            t += step(t);
        } else if (g < glob.size() && sameChar(glob[g], text[t], caseSensitive)) {
            ++g;
            ++t;
        } else if (starG >= 0) {
            g = starG + 1;
            // Backtracking also advances by a whole surrogate pair, so the star never splits a
            // pair.
            starT += step(starT);
            t = starT;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "web*" matches "web".
    while (g < glob.size() && glob[g] == u'*')
        ++g;
    return g == glob.size();
}

// One Host pattern, prepared once per block.
struct Pattern {
    // The pattern text without its leading "!".
    QString body;
    bool negated = false;
    bool literal = false;
};

Pattern prepare(const QString& p) {
    Pattern out;
    out.negated = p.startsWith(u'!');
    out.body = out.negated ? p.mid(1) : p;
    // Literal patterns skip globMatch entirely.
    out.literal = !hasWildcard(out.body);
    return out;
}

bool patternMatches(const Pattern& p, const QString& alias) {
    // Literal aliases compare case-insensitively, just as globs do with caseSensitive false.
    if (p.literal) return p.body.compare(alias, Qt::CaseInsensitive) == 0;
    return globMatch(p.body, alias, false);
}

bool patternsMatch(const std::vector<Pattern>& patterns, const QString& alias) {
    // A negated match vetoes regardless of its position, and a list of only negations never
    // matches. So "Host * !bastion" matches "web" but not "bastion", and "Host !bastion" matches
    // nothing.
    bool positive = false;
    for (const Pattern& p : patterns) {
        if (!patternMatches(p, alias)) continue;
        if (p.negated) return false;
        positive = true;
    }
    return positive;
}

// The keywords whose first value decides a field of the server.
enum Key { kHostName, kPort, kUser, kIdentityFile, kProxyJump, kProxyCommand, kKeyCount };

// The keyword arrives lowercased from handleLine, so "HostName" and "hostname" find the same key.
std::optional<Key> keyOf(const QString& keyword) {
    static const QHash<QString, Key> keys{{"hostname", kHostName},   {"port", kPort},
                                          {"user", kUser},           {"identityfile", kIdentityFile},
                                          {"proxyjump", kProxyJump}, {"proxycommand", kProxyCommand}};
    const auto it = keys.constFind(keyword);
    if (it == keys.constEnd()) return std::nullopt;
    return *it;
}

// One section of the configuration. An Include nests the included files' sections inside the section that
// held it (`guard`): they apply only when that section applies too, and the lines after the Include belong
// to the enclosing section again, as in OpenSSH.
struct Block {
    std::optional<QStringList> patterns; // none: a Match section, which applies to no alias
    // The patterns prepared once; empty for Match blocks.
    std::vector<Pattern> prepared;
    // Index of the block the Include appeared in, or -1 at top level. This block applies only if
    // that block applied to the same alias. The index is always lower than this block's own,
    // because the enclosing block already existed.
    int guard = -1;
    std::array<std::optional<QStringList>, kKeyCount> first; // first value of each keyword in this block
    std::vector<PortForwardPtr> forwards;                    // prototypes, copied for every server
    QStringList otherKeywords;                               // collected, never used
};

class Parser {
  public:
    // The first block stands for lines before any Host line and applies to every alias. stack_
    // starts with the top file's path so that an include of that file is recognised as a loop.
    // home and read are held by reference, so the Parser must not outlive them; parseSshConfig
    // keeps all three within one call.
    Parser(const QString& home, const SshIncludeReader& read, const QString& path)
        : home_(home), read_(read), stack_{path} {
        Block first;
        first.patterns = QStringList{QStringLiteral("*")};
        first.prepared = {prepare(QStringLiteral("*"))};
        blocks_.push_back(std::move(first));
    }

    void parse(QStringView text, int depth, int guard) {
        // This runs on each call, so each included file loses its own mark too.
        if (text.startsWith(QChar(0xFEFF))) text = text.mid(1); // a byte-order mark left by an editor
        qsizetype start = 0;
        while (start <= text.size()) {
            qsizetype end = start;
            while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
                ++end;
            const QStringView line = text.mid(start, end - start);
            if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
                ++end;
            start = end + 1;
            // Lines over the length cap are dropped whole rather than cut, so a partial line is
            // never read as a setting.
            if (line.size() <= kSshConfigMaxLineLength) handleLine(line.trimmed(), depth, guard);
        }
    }

    std::vector<ImportedServer> servers() const;

  private:
    void handleLine(QStringView line, int depth, int guard) {
        if (line.isEmpty() || line.startsWith(u'#')) return;
        QStringList words = sshConfigWords(line);
        if (words.isEmpty()) return;
        // Only the keyword is lowercased; the arguments keep their case.
        const QString keyword = words.takeFirst().toLower();
        if (keyword == u"host") {
            openBlock(words, guard);
        } else if (keyword == u"match") {
            // Match conditions are not evaluated. The block has no patterns, so its settings reach
            // no server, and as a guard it also keeps the blocks of its includes from applying.
            openBlock(std::nullopt, guard);
        } else if (keyword == u"include") {
            // Past the depth cap, includes are ignored silently. Each argument of one Include line
            // is a separate include, and the reader may return several files for it.
            if (depth < kSshConfigMaxDepth)
                for (const QString& arg : words)
                    include(arg, depth);
        } else if (!words.isEmpty()) {
            // Settings go to the newest block, which right after an Include is the continuation
            // block that include created.
            addSetting(blocks_.back(), keyword, words);
        }
    }

    void openBlock(const std::optional<QStringList>& patterns, int guard) {
        Block b;
        b.patterns = patterns;
        b.guard = guard;
        if (patterns)
            for (const QString& p : *patterns)
                b.prepared.push_back(prepare(p));
        blocks_.push_back(std::move(b));
    }

    // A fresh block with the same condition as `of`, so that later lines go where they belong.
    void continueBlock(int of) {
        Block b;
        b.patterns = blocks_[of].patterns;
        b.prepared = blocks_[of].prepared;
        b.guard = blocks_[of].guard;
        blocks_.push_back(std::move(b));
    }

    void include(const QString& arg, int depth) {
        QString path = tilde(arg, home_);
        static const QRegularExpression drive(
            QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]:[\\\\/].*")),
            QRegularExpression::DotMatchesEverythingOption);
        // Absolute means a leading "/" or a drive letter followed by either separator, as in
        // "C:/x" or "C:\x".
        const bool absolute = path.startsWith(u'/') || drive.match(path).hasMatch();
        if (!absolute) {
            // Without a home folder a relative name would land at the root of the disk.
            if (home_.isEmpty()) return;
            // Relative names resolve under home/.ssh: "extra.conf" with home "/home/a" becomes
            // "/home/a/.ssh/extra.conf".
            path = home_ + QStringLiteral("/.ssh/") + path;
        } else if (home_.isEmpty() && arg.startsWith(u'~')) {
            return;
        }
        // The cap is checked before reading, so nothing is read once the file cap has been
        // reached.
        if (includedFiles_ >= kSshConfigMaxIncludedFiles) return;
        std::vector<SshIncludedFile> files;
        try {
            files = read_(path);
        } catch (...) {
            return; // an include that cannot be read contributes nothing
        }
        // The block in which the Include line stands; everything in the included files is guarded
        // by it.
        const int enclosing = int(blocks_.size()) - 1;
        for (const SshIncludedFile& f : files) {
            // Either cap ends the whole include. The character cap counts the UTF-16 units already
            // accepted, so the file that would cross it is skipped along with every file after it.
            if (includedFiles_ >= kSshConfigMaxIncludedFiles ||
                includedChars_ + f.text.size() > kSshConfigMaxIncludedChars)
                break;
            // A file that includes itself, directly or round a loop, would only repeat its own lines.
            if (!f.path.isEmpty() && stack_.contains(f.path)) continue;
            ++includedFiles_;
            includedChars_ += f.text.size();
            // Lines at the top of the included file, before any Host line, get their own block
            // under the enclosing block's condition, after the values the enclosing block already
            // holds.
            continueBlock(enclosing);
            stack_.push_back(f.path);
            parse(f.text, depth + 1, enclosing);
            stack_.pop_back();
            // The lines that follow the Include in the outer file land here instead of in the
            // included file's last Host block.
            continueBlock(enclosing);
        }
    }

    // A forward keyword is taken as a forward only when sshConfigForward builds one; otherwise it
    // falls through and ends up in otherKeywords.
    static void addSetting(Block& b, const QString& keyword, const QStringList& args) {
        if (const auto f = sshConfigForward(keyword, args)) {
            b.forwards.push_back(f);
            return;
        }
        if (const auto k = keyOf(keyword)) {
            // Within a block the first value wins; serverFor applies the same rule across blocks.
            if (!b.first[*k]) b.first[*k] = args;
            return;
        }
        b.otherKeywords.push_back(keyword);
    }

    ImportedServer serverFor(const QString& alias) const;

    const QString& home_;
    const SshIncludeReader& read_;
    std::vector<Block> blocks_;
    QStringList stack_; // the files being read, outermost first
    int includedFiles_ = 0;
    qint64 includedChars_ = 0;
};

// A block applies when it has patterns, its guard applied and its patterns match the alias. Its
// first values fill only keys that are still empty, so the earliest applying block wins for each
// keyword.
ImportedServer Parser::serverFor(const QString& alias) const {
    std::array<std::optional<QStringList>, kKeyCount> value;
    ImportedServer s;
    s.alias = alias;
    QSet<QString> forwardTexts;
    // Filled in as the walk goes; guards always point to earlier blocks, so their entry is already
    // final when it is read.
    std::vector<char> applies(blocks_.size(), 0);
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const Block& b = blocks_[i];
        if (!b.patterns) continue;
        if (b.guard >= 0 && !applies[size_t(b.guard)]) continue;
        if (!patternsMatch(b.prepared, alias)) continue;
        applies[i] = 1;
        for (int k = 0; k < kKeyCount; ++k)
            if (!value[size_t(k)] && b.first[size_t(k)]) value[size_t(k)] = b.first[size_t(k)];
        for (const PortForwardPtr& f : b.forwards) {
            // Forwards are deduplicated by their text and capped. Each server gets its own copy,
            // so changing one copy affects neither the other servers nor the prototype.
            if (int(s.forwards.size()) >= kSshConfigMaxForwards) break;
            const QString text = f->toString();
            if (forwardTexts.contains(text)) continue;
            forwardTexts.insert(text);
            s.forwards.push_back(std::make_shared<PortForward>(*f));
        }
    }
    auto firstOf = [&](Key k) -> std::optional<QString> {
        if (!value[k]) return std::nullopt;
        // Only the first argument is used: "HostName a b" gives "a".
        return value[k]->first();
    };

    // Without a HostName the alias itself is the address. "%h" stands for the alias, so "HostName
    // %h.lan" for alias "web" gives "web.lan".
    s.hostName = firstOf(kHostName).value_or(alias);
    s.hostName.replace(QStringLiteral("%h"), alias);

    // A ProxyJump of "none", in any case, leaves proxyJump unset.
    if (const auto jump = firstOf(kProxyJump); jump && jump->compare(u"none", Qt::CaseInsensitive) != 0)
        s.proxyJump = jump;
    if (!s.proxyJump && value[kProxyCommand]) {
        // Only "ssh [-q] -W %h:%p host" converts to a jump, matched on the arguments joined with
        // single spaces. So "ProxyCommand ssh -W %h:%p gw" gives "gw"; other commands are ignored.
        static const QRegularExpression viaSsh(
            QStringLiteral("\\Assh\\s+(?:-q\\s+)?-W\\s*%h:%p\\s+(\\S+)\\z"));
        const auto m = viaSsh.match(value[kProxyCommand]->join(u' '));
        if (m.hasMatch()) s.proxyJump = m.captured(1);
    }

    // "none" is compared exactly. "%d" becomes home before "~" is expanded, so "~/.ssh/id_ed25519"
    // with home "/home/a" gives "/home/a/.ssh/id_ed25519".
    if (auto id = firstOf(kIdentityFile); id && *id != u"none") {
        id->replace(QStringLiteral("%d"), home_);
        s.identityFile = tilde(*id, home_);
    }

    if (const auto p = firstOf(kPort)) {
        // Port text that is not a decimal number within int range leaves the port at 22.
        const auto n = forwardtext::decimal(*p);
        if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
            s.port = int(*n);
    }

    // "%u" tokens are removed, so "User %u" yields a user that is present but empty.
    if (auto u = firstOf(kUser)) s.user = u->remove(QStringLiteral("%u"));
    return s;
}

std::vector<ImportedServer> Parser::servers() const {
    std::vector<ImportedServer> out;
    QSet<QString> seen;
    // Starts at 1 to skip the catch-all block. Only literal, positive, non-empty patterns become
    // servers, each text once even across blocks. The check is case-sensitive, so "Web" and "web"
    // both appear.
    for (size_t i = 1; i < blocks_.size(); ++i) {
        if (!blocks_[i].patterns) continue;
        for (const QString& p : *blocks_[i].patterns) {
            // An empty alias (Host "") names nothing that could be connected to.
            if (p.isEmpty() || hasWildcard(p) || p.startsWith(u'!') || seen.contains(p)) continue;
            seen.insert(p);
            out.push_back(serverFor(p));
        }
    }
    return out;
}

} // namespace

std::vector<ImportedServer> parseSshConfig(const QString& text, const QString& home) {
    // Reads includes through includeFiles.
    return parseSshConfig(text, home, includeFiles);
}

std::vector<ImportedServer> parseSshConfig(const QString& text, const QString& home,
                                           const SshIncludeReader& read, const QString& path) {
    // All the passes happen within this one call, which keeps home and read alive for as long as
    // the Parser needs them.
    Parser parser(home, read, path);
    parser.parse(text, 0, -1);
    return parser.servers();
}

// "Port=22" and "Port = 22" both give ["Port", "22"]. Blanks separate words, quotes group words,
// and one "=" may stand between the keyword and its first argument.
QStringList sshConfigWords(QStringView line) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool equalsUsed = false;
    QChar quote;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (!inWord) {
            if (isBlank(c)) continue;
            // "#" ends the line only at the start of a word; inside a word or inside quotes it is
            // kept.
            if (c == u'#') break;
            // Accepts a standalone "=" after the keyword, as in "Port = 22".
            if (c == u'=' && words.size() == 1 && !equalsUsed) {
                equalsUsed = true;
                continue;
            }
            inWord = true;
            word.clear();
            quote = QChar();
        }
        if (c == u'\\' && i + 1 < n) {
            const QChar next = line[i + 1];
            if (next == u'\'' || next == u'"' || next == u'\\' || (quote.isNull() && next == u' ')) {
                word += next;
                ++i;
                continue;
            }
        }
        if (quote.isNull()) {
            // An "=" directly after the keyword splits, so "Port=22" gives "Port" and "22". Only
            // the first "=" counts, and only before the first argument; later ones are ordinary
            // characters.
            if (isBlank(c) || (c == u'=' && words.isEmpty() && !equalsUsed)) {
                if (c == u'=') equalsUsed = true;
                words.push_back(word);
                inWord = false;
                continue;
            }
            // Either quote opens, and only the same kind closes. Blanks inside stay part of the
            // word, and quotes may sit mid-word: a"b c"d gives "ab cd".
            if (c == u'"' || c == u'\'') {
                quote = c;
                continue;
            }
        } else if (c == quote) {
            quote = QChar();
            continue;
        }
        word += c;
    }
    // An unclosed quote still yields the word gathered so far. A quoted "" gives an empty word,
    // which is how Host "" arises.
    if (inWord) words.push_back(word);
    return words;
}

// Uses the same rules as Host blocks, with the patterns prepared afresh on each call.
bool hostPatternsMatch(const QStringList& patterns, const QString& alias) {
    std::vector<Pattern> prepared;
    prepared.reserve(size_t(patterns.size()));
    for (const QString& p : patterns)
        prepared.push_back(prepare(p));
    return patternsMatch(prepared, alias);
}

QRegularExpression globRegExp(const QString& glob, bool caseSensitive) {
    // "?" becomes ".", any run of "*" becomes one ".*", and all other text is escaped. The result
    // is anchored, so "a**b?" must match the whole text as a.*b.
    QString re;
    QString literal;
    bool lastStar = false;
    auto flush = [&] {
        re += QRegularExpression::escape(literal);
        literal.clear();
    };
    for (const QChar c : glob) {
        if (c == u'*' || c == u'?') {
            flush();
            if (c == u'?')
                re += u'.';
            else if (!lastStar)
                re += QStringLiteral(".*"); // a run of "*" is one
            lastStar = c == u'*';
        } else {
            literal += c;
            lastStar = false;
        }
    }
    flush();
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    if (!caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QRegularExpression::anchoredPattern(re), options);
}

// The keyword must already be lowercase, and extra arguments are ignored. Returns null for other
// keywords or too few arguments, which addSetting reads as "not a forward".
PortForwardPtr sshConfigForward(const QString& keyword, const QStringList& arguments) {
    if (keyword == u"localforward" && arguments.size() >= 2)
        return forwardtext::forward(ForwardKind::local, arguments[0], arguments[1]);
    if (keyword == u"remoteforward" && arguments.size() >= 2)
        return forwardtext::forward(ForwardKind::remote, arguments[0], arguments[1]);
    if (keyword == u"dynamicforward" && !arguments.isEmpty())
        return forwardtext::forward(ForwardKind::dynamic, arguments[0], std::nullopt);
    return nullptr;
}

QString tilde(const QString& path, const QString& home) {
    // Only a lone "~" and a "~/" prefix expand; "~user/x" stays unchanged. mid(1) keeps the slash,
    // so "~/x" with home "/home/a" gives "/home/a/x".
    if (path == u"~") return home;
    if (path.startsWith(QStringLiteral("~/"))) return home + path.mid(1);
    return path;
}
