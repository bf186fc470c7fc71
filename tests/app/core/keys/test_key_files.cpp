// Key files made by the real tools (ssh-keygen, openssl, puttygen) in a temporary folder: every format and
// key type loads, gives the public key and fingerprint that ssh-keygen prints, refuses a wrong or missing
// passphrase, and its stored form reloads without a passphrase (and is read by ssh-keygen).
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_file.h"
#include "app/core/keys/key_pair.h"
#include "app/core/keys/openssh_key.h"
#include "tests/app/fixtures/keys/key_test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace keytest;

namespace {

// The single passphrase for every encrypted file in this document. The wrong passphrase checks
// that encrypted files are refused and that plain files ignore any passphrase.
const QString passphrase = QStringLiteral("correct horse");
const QString wrongPassphrase = QStringLiteral("wrong horse");

// allCases walks Format by integer from 0 up to ppk3PuttygenMade, so ppk3PuttygenMade must stay
// the last enumerator or the values after it are never tested.
enum class Type { ed25519, rsa, ecdsa256, ecdsa384, ecdsa521 };
enum class Format {
    opensshPlain,
    opensshEncrypted,
    pemPlain,
    pemEncrypted,
    pkcs8Plain,
    pkcs8Encrypted,
    pkcs8OpensslEncrypted,
    ppk2Plain,
    ppk2Encrypted,
    ppk3Plain,
    ppk3Argon2id,
    ppk3Argon2i,
    ppk3Argon2d,
    ppk3PuttygenMade,
};

// The name goes into file names and test names, and the empty fallback is only reached for a value
// outside the enum.
const char* typeName(Type t) {
    switch (t) {
    case Type::ed25519:
        return "ed25519";
    case Type::rsa:
        return "rsa";
    case Type::ecdsa256:
        return "ecdsa256";
    case Type::ecdsa384:
        return "ecdsa384";
    case Type::ecdsa521:
        return "ecdsa521";
    }
    return "";
}

// The name goes into both the file stem and the gtest parameter name, so it may hold only letters,
// digits and underscores.
const char* formatName(Format f) {
    switch (f) {
    case Format::opensshPlain:
        return "opensshPlain";
    case Format::opensshEncrypted:
        return "opensshEncrypted";
    case Format::pemPlain:
        return "pemPlain";
    case Format::pemEncrypted:
        return "pemEncrypted";
    case Format::pkcs8Plain:
        return "pkcs8Plain";
    case Format::pkcs8Encrypted:
        return "pkcs8Encrypted";
    case Format::pkcs8OpensslEncrypted:
        return "pkcs8OpensslEncrypted";
    case Format::ppk2Plain:
        return "ppk2Plain";
    case Format::ppk2Encrypted:
        return "ppk2Encrypted";
    case Format::ppk3Plain:
        return "ppk3Plain";
    case Format::ppk3Argon2id:
        return "ppk3Argon2id";
    case Format::ppk3Argon2i:
        return "ppk3Argon2i";
    case Format::ppk3Argon2d:
        return "ppk3Argon2d";
    case Format::ppk3PuttygenMade:
        return "ppk3PuttygenMade";
    }
    return "";
}

// ssh-keygen and puttygen take the same type and size arguments.
QStringList keygenArgs(Type t) {
    switch (t) {
    case Type::ed25519:
        return {"-t", "ed25519"};
    case Type::rsa:
        return {"-t", "rsa", "-b", "2048"};
    case Type::ecdsa256:
        return {"-t", "ecdsa", "-b", "256"};
    case Type::ecdsa384:
        return {"-t", "ecdsa", "-b", "384"};
    case Type::ecdsa521:
        return {"-t", "ecdsa", "-b", "521"};
    }
    return {};
}

// The result of make: where the file is, whether a passphrase protects it, and the public line and
// fingerprint the tools report for it, which are what the loaded key must match.
struct Made {
    QString path;
    bool encrypted;
    QString pub; // "type base64" as the reference tool prints it
    QString fp;  // "SHA256:..." as ssh-keygen -l prints it
};

// One temporary folder for the whole run; each key type's OpenSSH key is made once and converted.
class Workshop {
  public:
    // A function-local static built on first use and shared by every test in the process, so base
    // keys made for one test are reused by the later tests. Its QTemporaryDir removes the folder
    // when the program exits.
    static Workshop& get() {
        static Workshop w;
        return w;
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Writes the file "<type>_<format>" into the shared folder, replacing any earlier one, and
    // most formats start from the base key of the type. The expected public line and fingerprint
    // start as the base key's, and only the cases that make a new key replace them.
    Made make(Type t, Format f) {
        const QString stem = QString::fromLatin1(typeName(t)) + '_' + formatName(f);
        const QString out = path(stem);
        const QString base = baseKey(t);
        // The old file is removed first because QFile::copy does not overwrite. Permissions are
        // set to owner-only because ssh-keygen refuses a private key that others can read.
        const auto copyBase = [&] {
            QFile::remove(out);
            if (!QFile::copy(base, out)) throw std::runtime_error("copy failed");
            QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner);
        };
        // ssh-keygen -p rewrites the copy in place. The old passphrase is empty because the base
        // key has none, -m picks the output format, and an empty newPass leaves the result
        // unencrypted.
        const auto convert = [&](const char* format, const QString& newPass) {
            copyBase();
            tool("ssh-keygen", {"-q", "-p", "-f", out, "-m", format, "-P", "", "-N", newPass});
        };
        // puttygen reads the OpenSSH base key and writes it in PuTTY form with the given
        // --ppk-param settings. An encrypted file takes its passphrase from the file made by
        // passFile.
        const auto ppk = [&](const QString& params, bool encrypted) {
            QStringList args = {base, "-O", "private", "-o", out, "--ppk-param", params};
            if (encrypted) args << "--new-passphrase" << passFile();
            tool("puttygen", args);
        };
        Made m{out, false, basePub(t), baseFp(t)};
        switch (f) {
        case Format::opensshPlain:
            copyBase();
            break;
        case Format::opensshEncrypted:
            // With RFC4716 given to -m, ssh-keygen writes a private key in its own OpenSSH format,
            // which this case encrypts.
            convert("RFC4716", passphrase);
            break;
        case Format::pemPlain:
            convert("PEM", "");
            break;
        case Format::pemEncrypted:
            convert("PEM", passphrase);
            break;
        case Format::pkcs8Plain:
            convert("PKCS8", "");
            break;
        case Format::pkcs8Encrypted:
            convert("PKCS8", passphrase);
            break;
        case Format::pkcs8OpensslEncrypted: {
            const QString plain = out + ".plain";
            if (t == Type::ed25519) {
                // ssh-keygen writes no PEM for Ed25519 and reads none; openssl makes the key and names it.
                tool("openssl", {"genpkey", "-algorithm", "ed25519", "-out", plain});
                // The DER public key of Ed25519 ends in the 32 raw key bytes, which the blob wraps
                // as two length-prefixed strings: the type name and then the key.
                const QByteArray der = tool("openssl", {"pkey", "-in", plain, "-pubout", "-outform", "DER"});
                QByteArray blob = QByteArray::fromHex("0000000b") + "ssh-ed25519" +
                                  QByteArray::fromHex("00000020") + der.right(32);
                m.pub = "ssh-ed25519 " + QString::fromLatin1(blob.toBase64());
                // The .pub file gives ssh-keygen -l this new key to fingerprint, because the key
                // no longer matches the base key.
                writeFile(out + ".pub", m.pub.toLatin1() + '\n');
                m.fp = fingerprintOf(out + ".pub");
            } else {
                // For the other key types, a plain PEM copy of the base key is made first, so that
                // openssl reads a format it knows.
                QFile::copy(base, plain);
                QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
                tool("ssh-keygen", {"-q", "-p", "-f", plain, "-m", "PEM", "-P", "", "-N", ""});
            }
            // openssl wraps the plain key as encrypted PKCS#8 with PBES2 and AES-256-CBC under the
            // shared passphrase.
            tool("openssl", {"pkcs8", "-topk8", "-in", plain, "-out", out, "-v2", "aes-256-cbc", "-passout",
                             "pass:" + passphrase});
            break;
        }
        case Format::ppk2Plain:
            ppk("version=2", false);
            break;
        case Format::ppk2Encrypted:
            ppk("version=2", true);
            break;
        case Format::ppk3Plain:
            ppk("version=3", false);
            break;
        case Format::ppk3Argon2id:
            ppk("version=3,kdf=argon2id,memory=8192,passes=2", true);
            break;
        case Format::ppk3Argon2i:
            ppk("version=3,kdf=argon2i,memory=4096,passes=3", true);
            break;
        case Format::ppk3Argon2d:
            ppk("version=3,kdf=argon2d,memory=8192,passes=1,parallelism=2", true);
            break;
        // puttygen makes a new key itself, so the public line printed by -L and its fingerprint
        // replace the base values. Setting passes=1 keeps the key derivation short.
        case Format::ppk3PuttygenMade: {
            QStringList args = keygenArgs(t);
            args << "-q"
                 << "-C"
                 << "made by puttygen"
                 << "-o" << out << "--new-passphrase" << passFile() << "--ppk-param"
                 << "passes=1";
            tool("puttygen", args);
            const QByteArray pub = tool("puttygen", {out, "-L", "--old-passphrase", passFile()});
            writeFile(out + ".pub", pub);
            m.pub = publicPart(pub);
            m.fp = fingerprintOf(out + ".pub");
            break;
        }
        }
        // Every format except the four plain ones is encrypted, and the test checks that
        // isEncryptedKeyFile agrees with this flag.
        m.encrypted = f == Format::opensshEncrypted || f == Format::pemEncrypted ||
                      f == Format::pkcs8Encrypted || f == Format::pkcs8OpensslEncrypted ||
                      f == Format::ppk2Encrypted || f == Format::ppk3Argon2id || f == Format::ppk3Argon2i ||
                      f == Format::ppk3Argon2d || f == Format::ppk3PuttygenMade;
        return m;
    }

    // The file is written once and then reused, because puttygen takes passphrases from a file.
    QString passFile() {
        const QString p = path("passphrase");
        if (!QFile::exists(p)) writeFile(p, passphrase.toUtf8());
        return p;
    }

    // ssh-keygen -l prints space-separated fields with the "SHA256:..." fingerprint second. If the
    // output has fewer fields, the result is an empty string.
    static QString fingerprintOf(const QString& pubFile) {
        const QList<QByteArray> parts = tool("ssh-keygen", {"-l", "-E", "sha256", "-f", pubFile}).split(' ');
        return parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
    }

  private:
    // If the folder cannot be made, the failure is reported in whichever test first calls get().
    Workshop() { EXPECT_TRUE(dir_.isValid()); }

    // The key for each type is generated once, with no passphrase and the comment "<type> key", so
    // every format of a type carries the same key.
    QString baseKey(Type t) {
        const QString p = path(QStringLiteral("base_") + typeName(t));
        if (!QFile::exists(p)) {
            QStringList args = keygenArgs(t);
            args << "-q"
                 << "-N"
                 << ""
                 << "-C" << QStringLiteral("%1 key").arg(typeName(t)) << "-f" << p;
            tool("ssh-keygen", args);
        }
        return p;
    }
    // ssh-keygen -y derives the public line from the private key, which gives the value the loaded
    // key must reproduce.
    QString basePub(Type t) { return publicPart(tool("ssh-keygen", {"-y", "-f", baseKey(t)})); }
    QString baseFp(Type t) { return fingerprintOf(baseKey(t) + ".pub"); }

    QTemporaryDir dir_;
};

struct Case {
    Type type;
    Format format;
};

// For example, {rsa, pemPlain} gives the test name suffix "rsa_pemPlain".
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(typeName(info.param.type)) + "_" + formatName(info.param.format);
}

// Five types times fourteen formats, minus the four Ed25519 formats skipped below, gives 66 cases.
std::vector<Case> allCases() {
    std::vector<Case> out;
    for (Type t : {Type::ed25519, Type::rsa, Type::ecdsa256, Type::ecdsa384, Type::ecdsa521}) {
        for (int f = 0; f <= int(Format::ppk3PuttygenMade); ++f) {
            const Format fmt = Format(f);
            // ssh-keygen has no PEM or PKCS#8 form of Ed25519 (the openssl case covers PKCS#8 for it).
            if (t == Type::ed25519 && (fmt == Format::pemPlain || fmt == Format::pemEncrypted ||
                                       fmt == Format::pkcs8Plain || fmt == Format::pkcs8Encrypted))
                continue;
            out.push_back({t, fmt});
        }
    }
    return out;
}

// Returns true only when f throws E. Any other std::exception is reported as a test failure and
// returns false, and no throw at all also returns false.
template <typename E> bool throwsAs(const std::function<void()>& f) {
    try {
        f();
    } catch (const E&) {
        return true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "threw " << e.what();
        return false;
    }
    return false;
}

class KeyFileMatrix : public ::testing::TestWithParam<Case> {};

// Each case loads the made file, compares it with the tools' output, checks how a wrong or missing
// passphrase is refused, and checks that the stored OpenSSH form reloads.
TEST_P(KeyFileMatrix, LoadsMatchesToolsRefusesWrongPassphraseAndStoresReloadable) {
    const Made m = Workshop::get().make(GetParam().type, GetParam().format);
    ASSERT_FALSE(m.pub.isEmpty());
    const QString text = keyFileText(readFile(m.path));
    EXPECT_EQ(isEncryptedKeyFile(text), m.encrypted);

    std::optional<KeyPair> loaded;
    // An encrypted file goes through the async parser with the right passphrase. A plain file is
    // given the wrong passphrase to show that it is not used.
    if (m.encrypted)
        loaded = wait(parsePrivateKeyFileAsync(text, passphrase));
    else
        loaded = parsePrivateKeyFile(text, wrongPassphrase); // ignored when not encrypted
    const KeyPair& key = *loaded;
    EXPECT_EQ(key.publicKeyLine(), m.pub);
    EXPECT_EQ(keyFingerprint(key), m.fp);
    // The key type must equal the first word of the public line that the tool printed.
    EXPECT_EQ(key.sshType(), m.pub.section(' ', 0, 0));

    if (m.encrypted) {
        // A wrong passphrase must raise KeyWrongPassphrase, while both an omitted and an empty
        // passphrase must raise KeyPassphraseRequired.
        EXPECT_TRUE(throwsAs<KeyWrongPassphrase>([&] { parsePrivateKeyFile(text, wrongPassphrase); }));
        EXPECT_TRUE(throwsAs<KeyPassphraseRequired>([&] { parsePrivateKeyFile(text); }));
        EXPECT_TRUE(throwsAs<KeyPassphraseRequired>([&] { parsePrivateKeyFile(text, QString()); }));
    }

    // The stored form: unencrypted, read back without passphrase, and by ssh-keygen.
    const QString stored = writeOpenSshKey(key);
    EXPECT_FALSE(isEncryptedKeyFile(stored));
    const KeyPair again = parsePrivateKeyFile(stored);
    EXPECT_EQ(again.publicBlob(), key.publicBlob());
    EXPECT_EQ(again.comment(), key.comment());
    const QString storedPath = m.path + ".stored";
    writeFile(storedPath, stored.toUtf8());
    // The file is made owner-only because ssh-keygen -y refuses a private key that others can
    // read.
    QFile::setPermissions(storedPath, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(publicPart(tool("ssh-keygen", {"-y", "-f", storedPath})), m.pub);
}

// Each case runs under the name from caseName, for example "rsa_ppk2Plain".
INSTANTIATE_TEST_SUITE_P(Tools, KeyFileMatrix, ::testing::ValuesIn(allCases()), caseName);

// A puttygen file damaged where no passphrase can help: its MAC line cut or lengthened, or an encryption
// puttygen does not know. The import says what is wrong at once instead of asking for the passphrase again
// and again; the right passphrase gives the same answer.
TEST(DamagedPuttyFile, IsRefusedBeforeAnyPassphraseIsAsked) {
    // Replaces the value after the prefix on every line that starts with the prefix and leaves all
    // other lines as they are.
    const auto withLine = [](QString text, const QString& prefix,
                             const std::function<QString(QString)>& edit) {
        QStringList lines = text.split('\n');
        for (QString& l : lines)
            if (l.startsWith(prefix)) l = prefix + edit(l.mid(prefix.size()));
        return lines.join('\n');
    };
    // Each entry names a damage, the line it edits, how it edits the value, and the error detail
    // the import must report.
    const struct {
        const char* name;
        const char* prefix;
        std::function<QString(QString)> edit;
        const char* detail;
    } damages[] = {
        {"MAC cut to half", "Private-MAC: ", [](QString v) { return v.left(v.size() / 2); }, "damaged file"},
        {"MAC without its last digit", "Private-MAC: ", [](QString v) { return v.chopped(1); },
         "damaged file"},
        {"MAC of two digits", "Private-MAC: ", [](QString v) { return v.left(2); }, "damaged file"},
        {"MAC with one digit more", "Private-MAC: ", [](QString v) { return v + 'a'; }, "damaged file"},
        {"MAC twice", "Private-MAC: ", [](QString v) { return v + v; }, "damaged file"},
        {"unknown encryption", "Encryption: ", [](QString) { return QStringLiteral("aes128-cbc"); },
         "encryption aes128-cbc"},
        {"encryption in capitals", "Encryption: ", [](QString) { return QStringLiteral("AES256-CBC"); },
         "encryption AES256-CBC"},
    };
    // These are the three encrypted PuTTY forms, all using Ed25519 keys so each file is quick to
    // make.
    for (Format f : {Format::ppk2Encrypted, Format::ppk3Argon2id, Format::ppk3PuttygenMade}) {
        SCOPED_TRACE(formatName(f));
        const QString made = keyFileText(readFile(Workshop::get().make(Type::ed25519, f).path));
        for (const auto& d : damages) {
            SCOPED_TRACE(d.name);
            const QString text = withLine(made, QString::fromLatin1(d.prefix), d.edit);
            // This makes sure the edit really changed the file, for example that the prefix was
            // found.
            ASSERT_NE(text, made);
            std::vector<bool> asked;
            // Answers the right passphrase twice, then cancels: a loop that keeps asking ends.
            const AskPassphrase ask = [&asked](bool retry) -> QCoro::Task<std::optional<QString>> {
                // Records the retry flag of each request, so the test can count how often a
                // passphrase was asked for.
                asked.push_back(retry);
                co_return asked.size() <= 2 ? std::optional<QString>(passphrase) : std::nullopt;
            };
            try {
                // readKeyFile must throw KeyFormatError with the expected detail. Any successful
                // read is a failure, and any other exception escapes the test.
                const std::optional<KeyPair> key = wait(readKeyFile(text, ask));
                ADD_FAILURE() << "no error; key read: " << key.has_value();
            } catch (const KeyFormatError& e) {
                EXPECT_EQ(e.detail(), QString::fromLatin1(d.detail));
            }
            // An empty record means the damage was reported before the ask callback ever ran.
            EXPECT_TRUE(asked.empty()) << "asked " << asked.size() << " times";
            try {
                // The direct parse with the right passphrase must fail with the same detail, so
                // the damage is not reported as a passphrase problem.
                parsePrivateKeyFile(text, passphrase);
                ADD_FAILURE() << "no error with the right passphrase";
            } catch (const KeyFormatError& e) {
                EXPECT_EQ(e.detail(), QString::fromLatin1(d.detail));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "with the right passphrase: " << e.what();
            }
        }
    }
}

// Every cipher ssh-keygen offers for its own format, and round counts that are odd and minimal: each one
// only decrypts when bcrypt_pbkdf and the cipher are right (the check values must match).
TEST(OpenSshCiphers, EveryCipherAndRoundCountDecrypts) {
    Workshop& w = Workshop::get();
    const QString base = w.path("cipher_base");
    tool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "ciphers", "-f", base});
    const QString pub = publicPart(readFile(base + ".pub"));
    // ssh -Q cipher lists one cipher per line, and at least ten are expected.
    const QStringList ciphers =
        QString::fromLatin1(tool("ssh", {"-Q", "cipher"})).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(ciphers.size(), 10);
    struct Run {
        QString cipher;
        QString rounds;
    };
    std::vector<Run> runs;
    // Every cipher runs with 2 rounds, and aes256-ctr also runs with 1 and 3 rounds.
    for (const QString& c : ciphers)
        runs.push_back({c, QStringLiteral("2")});
    runs.push_back({QStringLiteral("aes256-ctr"), QStringLiteral("1")});
    runs.push_back({QStringLiteral("aes256-ctr"), QStringLiteral("3")});
    for (const Run& r : runs) {
        SCOPED_TRACE((r.cipher + " rounds " + r.rounds).toStdString());
        // Each cipher and round count gets its own file name, so no run overwrites another's file.
        const QString out = w.path("cipher_" + r.cipher + "_" + r.rounds);
        QFile::copy(base, out);
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner);
        // A passphrase beyond ASCII: its UTF-8 bytes are what ssh-keygen used.
        const QString pass = QStringLiteral("zażółć gęślą jaźń");
        // ssh-keygen -Z sets the cipher and -a sets the bcrypt_pbkdf round count while adding the
        // passphrase.
        tool("ssh-keygen", {"-q", "-p", "-f", out, "-P", "", "-N", pass, "-Z", r.cipher, "-a", r.rounds});
        const QString text = keyFileText(readFile(out));
        ASSERT_TRUE(isEncryptedKeyFile(text));
        EXPECT_EQ(parsePrivateKeyFile(text, pass).publicKeyLine(), pub);
        // Adding one character to the passphrase must give KeyWrongPassphrase rather than another
        // error.
        EXPECT_TRUE(throwsAs<KeyWrongPassphrase>([&] { parsePrivateKeyFile(text, pass + "x"); }));
    }
}

// An SSH signature made by sign() is one that ssh-keygen accepts: wrapped as an SSHSIG file and checked
// with -Y check-novalidate for every key type and every RSA hash that SSHSIG allows.
TEST(KeySigning, SshKeygenAcceptsOurSignatures) {
    Workshop& w = Workshop::get();
    const QByteArray message = "data to be signed\n";
    const QByteArray nameSpace = "nuvrel-test";
    // Builds an SSH wire string, a 4-byte big-endian length followed by the bytes; for example,
    // "sha512" becomes 00 00 00 06 and then its six bytes.
    const auto string = [](const QByteArray& s) {
        QByteArray out(4, 0);
        out[0] = char(s.size() >> 24);
        out[1] = char(s.size() >> 16);
        out[2] = char(s.size() >> 8);
        out[3] = char(s.size());
        return out + s;
    };
    struct Sig {
        Type type;
        QByteArray algorithm;
    };
    for (const Sig& s : {Sig{Type::ed25519, {}}, Sig{Type::rsa, {}}, Sig{Type::rsa, "rsa-sha2-256"},
                         Sig{Type::ecdsa256, {}}, Sig{Type::ecdsa384, {}}, Sig{Type::ecdsa521, {}}}) {
        SCOPED_TRACE(std::string(typeName(s.type)) + " " + s.algorithm.toStdString());
        const Made m = w.make(s.type, Format::opensshPlain);
        const KeyPair key = parsePrivateKeyFile(keyFileText(readFile(m.path)));
        const QByteArray hash = QCryptographicHash::hash(message, QCryptographicHash::Sha512);
        // This is the data an SSHSIG signature covers: the magic, the namespace, an empty reserved
        // string, the hash name and the SHA-512 hash of the message.
        const QByteArray toSign = "SSHSIG" + string(nameSpace) + string({}) + string("sha512") + string(hash);
        // An empty algorithm leaves sign to use its default, and RSA is tried a second time with
        // rsa-sha2-256.
        const QByteArray signature = key.sign(toSign, s.algorithm);
        // The signature file holds the magic, a fixed four-byte field, the public key, the
        // namespace, the reserved string, the hash name and the signature.
        const QByteArray sshsig = "SSHSIG" + QByteArray::fromHex("00000001") + string(key.publicBlob()) +
                                  string(nameSpace) + string({}) + string("sha512") + string(signature);
        QByteArray armored = "-----BEGIN SSH SIGNATURE-----\n";
        const QByteArray b64 = sshsig.toBase64();
        // The base64 text is wrapped at 70 characters per line between the armor lines.
        for (qsizetype i = 0; i < b64.size(); i += 70)
            armored += b64.mid(i, 70) + '\n';
        armored += "-----END SSH SIGNATURE-----\n";
        const QString sigFile = m.path + ".sig";
        writeFile(sigFile, armored);
        // The message is passed as the third tool argument and check-novalidate verifies it
        // against the file. For the changed message, the test expects tool to throw
        // std::runtime_error when ssh-keygen rejects the signature.
        EXPECT_NO_THROW(tool("ssh-keygen",
                             {"-Y", "check-novalidate", "-n", QString::fromLatin1(nameSpace), "-s", sigFile},
                             message));
        EXPECT_THROW(tool("ssh-keygen",
                          {"-Y", "check-novalidate", "-n", QString::fromLatin1(nameSpace), "-s", sigFile},
                          message + "changed"),
                     std::runtime_error);
    }
    // Asking an Ed25519 key for rsa-sha2-256 must throw std::invalid_argument rather than produce
    // a signature.
    const Made ed = w.make(Type::ed25519, Format::opensshPlain);
    EXPECT_THROW(parsePrivateKeyFile(keyFileText(readFile(ed.path))).sign("x", "rsa-sha2-256"),
                 std::invalid_argument);
}

} // namespace
