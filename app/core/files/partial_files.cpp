#include "app/core/files/partial_files.h"

#include "app/core/base/damaged_file.h"
#include "app/core/base/diag.h"
#include "app/core/base/json_file.h"
#include "app/core/base/json_read.h"
#include "app/core/base/json_text.h"
#include "platform/ssh/sftp_protocol.h"

#include <QFile>
#include <QTimer>
#include <map>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

// Files struck off but not yet written, by book: a folder of small files would otherwise rewrite the book
// twice per file. They are written together at the next turn of the event loop, or before the next note or
// reading, whichever comes first; a file noted must be on the disk before it is made, one struck off need
// not.
std::map<QString, std::vector<std::pair<QString, QString>>>& pendingStrikes() {
    static std::map<QString, std::vector<std::pair<QString, QString>>> pending;
    return pending;
}

// Server paths are bytes: text where they are UTF-8, base64 of the bytes where not.
void putPath(json& obj, const char* key, const QString& path) {
    const QByteArray bytes = sftp::encodePath(path);
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        obj[key] = bytes.toStdString();
    else
        obj[std::string(key) + "Base64"] = bytes.toBase64().toStdString();
}

QString takePath(const json& obj, const char* key) {
    if (std::optional<QString> text = jsonread::optString(obj, key)) return *text;
    const std::string raw = std::string(key) + "Base64";
    if (std::optional<QString> b64 = jsonread::optString(obj, raw.c_str()))
        return sftp::decodePath(QByteArray::fromBase64(b64->toLatin1()));
    return {};
}

} // namespace

std::vector<PartialFiles::Row> PartialFiles::load() const {
    std::vector<Row> rows;
    QFile f(file_);
    if (file_.isEmpty() || !f.exists()) return rows;
    try {
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
        const QByteArray bytes = f.readAll();
        const json doc = jsontext::parse(jsontext::view(bytes));
        if (!doc.is_array()) throw JsonFormatError("the file is not a list");
        for (const json& item : doc) {
            jsonread::object(item, "partial file");
            Row r{jsonread::requireString(item, "server"),
                  {takePath(item, "path"), takePath(item, "restoreTo"),
                   jsonread::optString(item, "session").value_or(QString())}};
            if (!r.entry.path.isEmpty()) rows.push_back(std::move(r));
        }
    } catch (const std::exception& e) {
        f.close();
        try {
            keepAside(file_, QString::fromUtf8(e.what()));
        } catch (const std::exception& aside) {
            Diag::log(QString::fromUtf8(aside.what()));
        }
        return {};
    }
    return rows;
}

void PartialFiles::save(const std::vector<Row>& rows) const {
    if (file_.isEmpty()) return;
    try {
        if (rows.empty()) {
            if (QFile::exists(file_) && !QFile::remove(file_))
                throw std::runtime_error("cannot remove " + file_.toStdString());
            return;
        }
        json doc = json::array();
        for (const Row& r : rows) {
            json item = json::object();
            item["server"] = r.server.toStdString();
            putPath(item, "path", r.entry.path);
            if (!r.entry.restoreTo.isEmpty()) putPath(item, "restoreTo", r.entry.restoreTo);
            if (!r.entry.session.isEmpty()) item["session"] = r.entry.session.toStdString();
            doc.push_back(std::move(item));
        }
        replaceFileAtomic(file_, QByteArray::fromStdString(jsontext::dump(doc, 1)));
    } catch (const std::exception& e) {
        Diag::log(QStringLiteral("partial files: ") + QString::fromUtf8(e.what()));
    }
}

// The book as it stands with the strikes still pending applied (and no longer pending); true when any was.
bool PartialFiles::applyPending(std::vector<Row>& rows) const {
    auto it = pendingStrikes().find(file_);
    if (it == pendingStrikes().end()) return false;
    const std::vector<std::pair<QString, QString>> strikes = std::move(it->second);
    pendingStrikes().erase(it);
    for (const auto& [server, path] : strikes)
        std::erase_if(rows, [&](const Row& r) { return r.server == server && r.entry.path == path; });
    return true;
}

void PartialFiles::note(const QString& server, const Entry& entry) const {
    if (file_.isEmpty() || server.isEmpty()) return;
    std::vector<Row> rows = load();
    applyPending(rows);
    rows.push_back({server, entry});
    save(rows);
}

void PartialFiles::strike(const QString& server, const QString& path) const {
    if (file_.isEmpty() || server.isEmpty()) return;
    auto& pending = pendingStrikes()[file_];
    pending.emplace_back(server, path);
    if (pending.size() > 1) return;
    QTimer::singleShot(0, [book = *this] { book.flush(); });
}

void PartialFiles::flush() const {
    std::vector<Row> rows = load();
    if (applyPending(rows)) save(rows);
}

std::vector<PartialFiles::Entry> PartialFiles::of(const QString& server) const {
    flush();
    std::vector<Entry> out;
    for (const Row& r : load())
        if (r.server == server) out.push_back(r.entry);
    return out;
}
