// Damaged and hostile key files, one table: truncations, huge and wrong length fields, flipped MAC bytes,
// unknown types and ciphers, key-derivation costs above the caps. Each gives the error and the detail the
// user sees; none quotes the file. Also the small committed fixtures load, and PuTTY's line-end variants.
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_file.h"
#include "app/core/keys/key_pair.h"
#include "tests/app/fixtures/keys/key_test_support.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

using namespace keytest;

namespace {

QString fixture(const char* name) {
    return keyFileText(readFile(fixturePath(QString::fromLatin1(name))));
}

// --- OpenSSH binary edits (written here independently of the reader) ---

QByteArray armorBody(const QString& text) {
    QByteArray b64;
    for (const QString& line : text.split('\n'))
        if (!line.startsWith(QLatin1String("-----"))) b64 += line.trimmed().toLatin1();
    return QByteArray::fromBase64(b64);
}

QString armor(const QByteArray& body, const char* label = "OPENSSH PRIVATE KEY") {
    QString out = QStringLiteral("-----BEGIN %1-----\n").arg(QLatin1String(label));
    const QByteArray b64 = body.toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 70)
        out += QString::fromLatin1(b64.mid(i, 70)) + '\n';
    return out + QStringLiteral("-----END %1-----\n").arg(QLatin1String(label));
}

uint32_t be32(const QByteArray& b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

void setBe32(QByteArray& b, qsizetype at, uint32_t v) {
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

QByteArray sshString(const QByteArray& s) {
    QByteArray out(4, 0);
    setBe32(out, 0, uint32_t(s.size()));
    return out + s;
}

// Offsets of the fields of an "openssh-key-v1" blob.
struct Layout {
    qsizetype cipher, kdf, kdfOptions, count, pub, priv;
};

Layout layout(const QByteArray& b) {
    Layout l{};
    qsizetype at = 15;
    l.cipher = at;
    at += 4 + be32(b, at);
    l.kdf = at;
    at += 4 + be32(b, at);
    l.kdfOptions = at;
    at += 4 + be32(b, at);
    l.count = at;
    at += 4;
    l.pub = at;
    at += 4 + be32(b, at);
    l.priv = at;
    return l;
}

QString editOpenSsh(const char* name, const std::function<void(QByteArray&, const Layout&)>& edit) {
    QByteArray body = armorBody(fixture(name));
    edit(body, layout(body));
    return armor(body);
}

// --- PuTTY edits ---

QString replaceLine(const QString& text, const QString& prefix, const QString& line) {
    QStringList lines = text.split('\n');
    for (QString& l : lines)
        if (l.startsWith(prefix)) l = line;
    return lines.join('\n');
}

QString removeLine(const QString& text, const QString& prefix) {
    QStringList lines = text.split('\n');
    lines.erase(
        std::remove_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }),
        lines.end());
    return lines.join('\n');
}

// A version 3 unencrypted file with the given blobs and a correct MAC (HMAC-SHA-256 with an empty key over
// the key type, "none", the comment and both blobs), so the reader gets past its MAC check.
QString sealedPpk3(const QString& keyType, const QByteArray& pub, const QByteArray& priv) {
    const QByteArray comment = "sealed";
    const QByteArray macInput = sshString(keyType.toLatin1()) + sshString("none") + sshString(comment) +
                                sshString(pub) + sshString(priv);
    const QByteArray mac =
        QMessageAuthenticationCode::hash(macInput, QByteArray(), QCryptographicHash::Sha256);
    const auto lines = [](const QByteArray& blob) {
        const QByteArray b64 = blob.toBase64();
        QStringList out;
        for (qsizetype i = 0; i < b64.size(); i += 64)
            out << QString::fromLatin1(b64.mid(i, 64));
        return out;
    };
    const QStringList pubLines = lines(pub), privLines = lines(priv);
    return QStringLiteral("PuTTY-User-Key-File-3: %1\nEncryption: none\nComment: %2\nPublic-Lines: %3\n%4\n"
                          "Private-Lines: %5\n%6\nPrivate-MAC: %7\n")
        .arg(keyType, QString::fromLatin1(comment))
        .arg(pubLines.size())
        .arg(pubLines.join('\n'))
        .arg(privLines.size())
        .arg(privLines.join('\n'), QString::fromLatin1(mac.toHex()));
}

// The blobs of the committed unencrypted Ed25519 PuTTY file.
QByteArray ppkBlob(const QString& text, const char* which) {
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String(which))) continue;
        const int n = lines[i].section(": ", 1).trimmed().toInt();
        QByteArray b64;
        for (int k = 1; k <= n; ++k)
            b64 += lines[i + k].trimmed().toLatin1();
        return QByteArray::fromBase64(b64);
    }
    return {};
}

QString flipHexDigit(const QString& text, const QString& prefix) {
    QStringList lines = text.split('\n');
    for (QString& l : lines) {
        if (!l.startsWith(prefix)) continue;
        const qsizetype at = l.size() - 3;
        l[at] = l[at] == u'0' ? u'1' : u'0';
    }
    return lines.join('\n');
}

// An encrypted PKCS#8 structure whose PBKDF2 asks for `iterations`, built without running the derivation:
// SEQUENCE { PBES2 AlgorithmIdentifier, OCTET STRING of random bytes }.
QString pkcs8WithIterations(int iterations) {
    unsigned char salt[8], iv[16];
    RAND_bytes(salt, sizeof salt);
    RAND_bytes(iv, sizeof iv);
    X509_ALGOR* alg =
        PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), iterations, salt, sizeof salt, iv, NID_hmacWithSHA256);
    unsigned char* der = nullptr;
    const int len = i2d_X509_ALGOR(alg, &der);
    QByteArray content(reinterpret_cast<const char*>(der), len);
    OPENSSL_free(der);
    X509_ALGOR_free(alg);
    content += QByteArray::fromHex("0430") + QByteArray(48, 'c');
    QByteArray seq = QByteArray::fromHex("3081") + char(content.size()) + content;
    return armor(seq, "ENCRYPTED PRIVATE KEY");
}

enum class Expect { format, wrongPassphrase, passphraseRequired };

struct Bad {
    const char* name;
    std::function<QString()> text;
    Expect expect;
    QString detail;
    std::optional<QString> passphrase = fixturePass;
};

// Whether any 8 characters of the detail appear in the file's key material (its base64 lines and its MAC):
// a detail never quotes them.
bool quotesKeyMaterial(const QString& detail, const QString& file) {
    static const QRegularExpression material(
        QRegularExpression::anchoredPattern("(Private-MAC: )?[A-Za-z0-9+/=]{16,}"));
    QString key;
    for (const QString& line : file.split('\n'))
        if (material.match(line.trimmed()).hasMatch()) key += line.trimmed() + '\n';
    for (qsizetype i = 0; i + 8 <= detail.size(); ++i)
        if (key.contains(detail.mid(i, 8))) return true;
    return false;
}

TEST(MalformedKeyFiles, EachFailsWithItsErrorAndSafeDetail) {
    QTemporaryDir dir;
    const auto gen = [&](const QStringList& args) {
        const QString out = dir.filePath(QStringLiteral("gen.pem"));
        QFile::remove(out);
        tool("openssl", QStringList(args) << "-out" << out);
        return keyFileText(readFile(out));
    };
    const QString ed = fixture("ed25519_v3.ppk");
    const QByteArray edPub = ppkBlob(ed, "Public-Lines"), edPriv = ppkBlob(ed, "Private-Lines");

    const std::vector<Bad> table = {
        // OpenSSH
        {"openssh cut inside magic",
         [] { return editOpenSsh("ed25519.key", [](QByteArray& b, const Layout&) { b.truncate(10); }); },
         Expect::format, "not an OpenSSH key"},
        {"openssh cut in header",
         [] { return editOpenSsh("ed25519.key", [](QByteArray& b, const Layout&) { b.truncate(40); }); },
         Expect::format, "truncated"},
        {"openssh cut in private section",
         [] { return editOpenSsh("ed25519.key", [](QByteArray& b, const Layout&) { b.chop(5); }); },
         Expect::format, "truncated"},
        {"openssh text cut before end line", [] { return fixture("ed25519.key").left(200); }, Expect::format,
         "damaged file"},
        {"openssh bad base64", [] { return fixture("ed25519.key").replace(60, 1, "*"); }, Expect::format,
         "damaged file"},
        {"openssh huge public length",
         [] {
             return editOpenSsh("ed25519.key",
                                [](QByteArray& b, const Layout& l) { setBe32(b, l.pub, 0xfffffff0u); });
         },
         Expect::format, "truncated"},
        {"openssh private length too long",
         [] {
             return editOpenSsh("ed25519.key", [](QByteArray& b, const Layout& l) {
                 setBe32(b, l.priv, be32(b, l.priv) + 8);
             });
         },
         Expect::format, "truncated"},
        {"openssh huge comment length",
         [] {
             return editOpenSsh("ed25519.key", [](QByteArray& b, const Layout& l) {
                 // check values, type string, public string, secret string, then the comment's length
                 qsizetype at = l.priv + 4 + 8;
                 for (int i = 0; i < 3; ++i)
                     at += 4 + be32(b, at);
                 setBe32(b, at, 0x7fffffffu);
             });
         },
         Expect::format, "truncated"},
        {"openssh check values differ",
         [] {
             return editOpenSsh("ed25519.key", [](QByteArray& b, const Layout& l) {
                 b[l.priv + 4] = char(b[l.priv + 4] ^ 1);
             });
         },
         Expect::format, "check values differ (damaged file)"},
        {"openssh two keys",
         [] {
             return editOpenSsh("ed25519.key",
                                [](QByteArray& b, const Layout& l) { setBe32(b, l.count, 2); });
         },
         Expect::format, "2 keys in file (only 1)"},
        {"openssh header key differs from private key",
         [] {
             return editOpenSsh("ed25519.key", [](QByteArray& b, const Layout& l) {
                 const qsizetype last = l.pub + 4 + be32(b, l.pub) - 1;
                 b[last] = char(b[last] ^ 1);
             });
         },
         Expect::format, "public key does not match"},
        {"openssh unknown cipher",
         [] {
             return editOpenSsh("ed25519_enc.key", [](QByteArray& b, const Layout& l) {
                 b.replace(l.cipher + 4, 10, "aes256-xyz");
             });
         },
         Expect::format, "cipher aes256-xyz"},
        {"openssh unknown key derivation",
         [] {
             return editOpenSsh("ed25519_enc.key",
                                [](QByteArray& b, const Layout& l) { b.replace(l.kdf + 4, 6, "bcrypz"); });
         },
         Expect::format, "key derivation bcrypz"},
        {"openssh bcrypt rounds above the cap",
         [] {
             return editOpenSsh("ed25519_enc.key", [](QByteArray& b, const Layout& l) {
                 const qsizetype salt = l.kdfOptions + 4;
                 setBe32(b, salt + 4 + be32(b, salt), 100000);
             });
         },
         Expect::format, "bcrypt rounds 100000"},
        {"openssh encrypted byte flipped",
         [] {
             return editOpenSsh("ed25519_enc.key", [](QByteArray& b, const Layout& l) {
                 b[l.priv + 5] = char(b[l.priv + 5] ^ 0x40);
             });
         },
         Expect::wrongPassphrase,
         {}},
        {"openssh encrypted without passphrase",
         [] { return fixture("ed25519_enc.key"); },
         Expect::passphraseRequired,
         {},
         std::nullopt},
        {"openssh dsa", [] { return fixture("dsa.key"); }, Expect::format, "key type ssh-dss"},
        // PEM and PKCS#8
        {"no key in file", [] { return QStringLiteral("just some text\n"); }, Expect::format,
         "no key in file"},
        {"pem body cut", [] { return fixture("ecdsa256_sec1.pem").remove(100, 3); }, Expect::format,
         "damaged file"},
        {"pem der damaged",
         [] {
             QByteArray der = armorBody(fixture("ecdsa256_sec1.pem"));
             der[1] = char(0x7f);
             return armor(der, "EC PRIVATE KEY");
         },
         Expect::format, "damaged file"},
        {"pem unknown legacy cipher",
         [] {
             return replaceLine(fixture("rsa_pkcs1_enc.pem"),
                                "DEK-Info:", "DEK-Info: DES-CBC,0011223344556677");
         },
         Expect::format, "encryption DES-CBC"},
        {"pem bad legacy IV",
         [] {
             return replaceLine(fixture("rsa_pkcs1_enc.pem"), "DEK-Info:", "DEK-Info: AES-128-CBC,00112233");
         },
         Expect::format, "encryption header"},
        {"pem legacy wrong passphrase",
         [] { return fixture("rsa_pkcs1_enc.pem"); },
         Expect::wrongPassphrase,
         {},
         QStringLiteral("not it")},
        {"pkcs8 wrong passphrase",
         [] { return fixture("ecdsa256_pkcs8_enc.pem"); },
         Expect::wrongPassphrase,
         {},
         QStringLiteral("not it")},
        {"pkcs8 iterations above the cap", [] { return pkcs8WithIterations(20'000'000); }, Expect::format,
         "PBKDF2 iterations"},
        {"ec curve not used by SSH",
         [&] {
             return gen({"ecparam", "-name", "secp256k1", "-genkey", "-noout"});
         },
         Expect::format, "ECDSA curve secp256k1"},
        {"rsa too small",
         [&] {
             return gen({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:768"});
         },
         Expect::format, "RSA key size 768"},
        {"ed448",
         [&] {
             return gen({"genpkey", "-algorithm", "ED448"});
         },
         Expect::format, "key type ED448"},
        {"dsa pem",
         [] {
             return QStringLiteral("-----BEGIN DSA PRIVATE KEY-----\nAAAA\n-----END DSA PRIVATE KEY-----\n");
         },
         Expect::format, "key type ssh-dss"},
        // PuTTY
        {"ppk version 1", [] { return fixture("ed25519_v3.ppk").replace("File-3:", "File-1:"); },
         Expect::format, "PPK version 1 (only 2 and 3)"},
        {"ppk first line", [] { return fixture("ed25519_v3.ppk").replace("File-3:", "File-3"); },
         Expect::format, "not a PuTTY key"},
        {"ppk line without separator",
         [] { return fixture("ed25519_v3.ppk").replace("Comment: ", "Comment="); }, Expect::format, "line 3"},
        {"ppk line count past the end",
         [] { return replaceLine(fixture("ed25519_v3.ppk"), "Private-Lines:", "Private-Lines: 9"); },
         Expect::format, "damaged file"},
        {"ppk bad line count",
         [] { return replaceLine(fixture("ed25519_v3.ppk"), "Public-Lines:", "Public-Lines: two"); },
         Expect::format, "damaged file"},
        {"ppk bad base64", [] { return fixture("ed25519_v3.ppk").replace("AAAAC3Nza", "AAAAC3N*a"); },
         Expect::format, "damaged file"},
        {"ppk cut before the MAC", [] { return removeLine(fixture("ed25519_v3.ppk"), "Private-MAC:"); },
         Expect::format, "incomplete file"},
        {"ppk other encryption",
         [] { return replaceLine(fixture("ed25519_v3_enc.ppk"), "Encryption:", "Encryption: aes128-cbc"); },
         Expect::format, "encryption aes128-cbc"},
        {"ppk2 MAC byte flipped", [] { return flipHexDigit(fixture("ed25519_v2.ppk"), "Private-MAC:"); },
         Expect::format, "MAC check failed (damaged file)"},
        {"ppk3 private line changed",
         [] {
             QStringList lines = fixture("ed25519_v3.ppk").split('\n');
             for (int i = 0; i + 1 < lines.size(); ++i)
                 if (lines[i].startsWith("Private-Lines:"))
                     lines[i + 1][10] = lines[i + 1][10] == u'A' ? u'B' : u'A';
             return lines.join('\n');
         },
         Expect::format, "MAC check failed (damaged file)"},
        {"ppk MAC cut short",
         [] { return replaceLine(fixture("ed25519_v3.ppk"), "Private-MAC:", "Private-MAC: 0a1b"); },
         Expect::format, "damaged file"},
        {"ppk MAC not hexadecimal",
         [] { return replaceLine(fixture("ed25519_v3.ppk"), "Private-MAC:", "Private-MAC: xyz"); },
         Expect::format, "Private-MAC"},
        {"ppk3 encrypted MAC byte flipped",
         [] { return flipHexDigit(fixture("ed25519_v3_enc.ppk"), "Private-MAC:"); },
         Expect::wrongPassphrase,
         {}},
        {"ppk2 encrypted wrong passphrase",
         [] { return fixture("ed25519_v2_enc.ppk"); },
         Expect::wrongPassphrase,
         {},
         QStringLiteral("not it")},
        {"ppk encrypted with empty passphrase",
         [] { return fixture("ed25519_v2_enc.ppk"); },
         Expect::passphraseRequired,
         {},
         QString()},
        {"ppk argon2 memory above the cap",
         [] {
             return replaceLine(fixture("ed25519_v3_enc.ppk"), "Argon2-Memory:", "Argon2-Memory: 2097152");
         },
         Expect::format, "Argon2 memory 2097152 KiB"},
        {"ppk argon2 passes above the cap",
         [] { return replaceLine(fixture("ed25519_v3_enc.ppk"), "Argon2-Passes:", "Argon2-Passes: 65"); },
         Expect::format, "Argon2 passes 65"},
        {"ppk argon2 lanes above the cap",
         [] {
             return replaceLine(fixture("ed25519_v3_enc.ppk"),
                                "Argon2-Parallelism:", "Argon2-Parallelism: 17");
         },
         Expect::format, "Argon2 parallelism 17"},
        {"ppk argon2 memory not a number",
         [] { return replaceLine(fixture("ed25519_v3_enc.ppk"), "Argon2-Memory:", "Argon2-Memory: lots"); },
         Expect::format, "Argon2 parameters"},
        {"ppk argon2 salt not hexadecimal",
         [] { return replaceLine(fixture("ed25519_v3_enc.ppk"), "Argon2-Salt:", "Argon2-Salt: salty"); },
         Expect::format, "Argon2 salt"},
        {"ppk unknown key derivation",
         [] {
             return replaceLine(fixture("ed25519_v3_enc.ppk"), "Key-Derivation:", "Key-Derivation: Argon2x");
         },
         Expect::format, "key derivation Argon2x"},
        {"ppk encrypted length",
         [] {
             QString t = fixture("ed25519_v3_enc.ppk");
             const QStringList lines = t.split('\n');
             for (int i = 0; i + 1 < lines.size(); ++i)
                 if (lines[i].startsWith("Private-Lines:"))
                     t.replace(lines[i + 1], QByteArray(17, 'x').toBase64());
             return t;
         },
         Expect::format, "encrypted data length"},
        {"ppk dsa", [] { return fixture("dsa_v3.ppk"); }, Expect::format, "key type ssh-dss"},
        {"ppk private blob truncated", [&] { return sealedPpk3("ssh-ed25519", edPub, edPriv.left(20)); },
         Expect::format, "truncated"},
        {"ppk private length huge",
         [&] {
             QByteArray priv = edPriv;
             setBe32(priv, 0, 0xffffffffu);
             return sealedPpk3("ssh-ed25519", edPub, priv);
         },
         Expect::format, "truncated"},
        {"ppk ed25519 private size",
         [&] { return sealedPpk3("ssh-ed25519", edPub, sshString(QByteArray(31, 'k'))); }, Expect::format,
         "ed25519 key size"},
        {"ppk public type differs", [&] { return sealedPpk3("ssh-rsa", edPub, edPriv); }, Expect::format,
         "public key type"},
        {"ppk public key differs",
         [&] {
             QByteArray pub = edPub;
             pub[pub.size() - 1] = char(pub[pub.size() - 1] ^ 1);
             return sealedPpk3("ssh-ed25519", pub, edPriv);
         },
         Expect::format, "public key does not match"},
        {"ppk unknown type", [&] { return sealedPpk3("ssh-foo", sshString("ssh-foo"), edPriv); },
         Expect::format, "key type ssh-foo"},
    };

    for (const Bad& row : table) {
        SCOPED_TRACE(row.name);
        const QString text = row.text();
        try {
            parsePrivateKeyFile(text, row.passphrase);
            ADD_FAILURE() << "no error";
        } catch (const KeyFormatError& e) {
            EXPECT_EQ(row.expect, Expect::format);
            EXPECT_EQ(e.detail(), row.detail);
            EXPECT_EQ(QString::fromUtf8(e.what()), "Unsupported key file: " + row.detail);
            EXPECT_FALSE(quotesKeyMaterial(e.detail(), text));
        } catch (const KeyWrongPassphrase& e) {
            EXPECT_EQ(row.expect, Expect::wrongPassphrase);
            EXPECT_STREQ(e.what(), "Wrong passphrase");
        } catch (const KeyPassphraseRequired& e) {
            EXPECT_EQ(row.expect, Expect::passphraseRequired);
            EXPECT_STREQ(e.what(), "Passphrase required");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "other error: " << e.what();
        }
    }
}

TEST(MalformedKeyFiles, OversizedTextIsRefusedBeforeParsing) {
    const QString huge = fixture("ed25519.key") + QString(maxKeyFileChars, u' ');
    EXPECT_THROW(isEncryptedKeyFile(huge), KeyFormatError);
    EXPECT_THROW(parsePrivateKeyFile(huge), KeyFormatError);
}

struct Committed {
    const char* file;
    const char* pub;
    bool encrypted;
};

// The committed fixtures: each loads and names the key its .pub file holds. The encrypted OpenSSH one is the
// known answer for bcrypt_pbkdf (16 rounds, as ssh-keygen made it).
TEST(CommittedKeyFixtures, LoadAndMatchTheirPublicKeys) {
    for (const Committed& c :
         {Committed{"ed25519.key", "ed25519.pub", false}, Committed{"ed25519_enc.key", "ed25519.pub", true},
          Committed{"ed25519_v2.ppk", "ed25519.pub", false},
          Committed{"ed25519_v2_enc.ppk", "ed25519.pub", true},
          Committed{"ed25519_v3.ppk", "ed25519.pub", false},
          Committed{"ed25519_v3_enc.ppk", "ed25519.pub", true},
          Committed{"ecdsa256_sec1.pem", "ecdsa256.pub", false},
          Committed{"ecdsa256_pkcs8_enc.pem", "ecdsa256.pub", true},
          Committed{"rsa_pkcs1_enc.pem", "rsa.pub", true}}) {
        SCOPED_TRACE(c.file);
        const QString text = fixture(c.file);
        EXPECT_EQ(isEncryptedKeyFile(text), c.encrypted);
        const KeyPair key =
            parsePrivateKeyFile(text, c.encrypted ? std::optional<QString>(fixturePass) : std::nullopt);
        EXPECT_EQ(key.publicKeyLine(), publicPart(readFile(fixturePath(c.pub))));
    }
}

TEST(PuttyKeyVariants, WindowsLineEndsTrailingBlanksAndIgnoredPassphrase) {
    const QString expected = publicPart(readFile(fixturePath("ed25519.pub")));
    for (const char* name : {"ed25519_v2.ppk", "ed25519_v3.ppk", "ed25519_v3_enc.ppk"}) {
        SCOPED_TRACE(name);
        QString text = fixture(name);
        text.replace('\n', QStringLiteral("  \t\r\n"));
        text = "\r\n  " + text;
        const bool encrypted = QString::fromLatin1(name).contains("enc");
        // An unencrypted file ignores the passphrase it is given (the MAC key stays the empty passphrase's).
        const KeyPair key = parsePrivateKeyFile(text, encrypted ? fixturePass : QStringLiteral("ignored"));
        EXPECT_EQ(key.publicKeyLine(), expected);
        EXPECT_EQ(key.comment(), "fixture ed25519");
    }
}

} // namespace
