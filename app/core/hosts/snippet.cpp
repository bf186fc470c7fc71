#include "app/core/hosts/snippet.h"

#include "app/core/base/json_file.h"
#include "app/core/base/json_read.h"

#include <QFile>

using namespace jsonread;

nlohmann::ordered_json Snippet::toJson() const {
    return json{{"name", str(name)}, {"command", str(command)}};
}

Snippet Snippet::fromJson(const nlohmann::ordered_json& obj) {
    object(obj, "snippet");
    return {requireString(obj, "name"), requireString(obj, "command")};
}

SnippetStore::SnippetStore(QString file) : file_(std::move(file)) {}

std::vector<Snippet> SnippetStore::defaults() {
    return {{"disk", "df -h"},
            {"top", "htop || top"},
            {"logs", "journalctl -n 100 --no-pager"},
            {"docker", "docker ps"}};
}

QCoro::Task<std::vector<Snippet>> SnippetStore::load() {
    QFile f(file_);
    if (!f.exists()) co_return defaults();
    if (!f.open(QIODevice::ReadOnly))
        throw JsonFormatError(QStringLiteral("%1: %2").arg(file_, f.errorString()).toStdString());
    const QByteArray bytes = f.readAll();
    const auto doc = json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!doc.is_array()) throw JsonFormatError("the snippets file is not a list");
    std::vector<Snippet> out;
    for (const auto& item : doc)
        out.push_back(Snippet::fromJson(item));
    co_return out;
}

QCoro::Task<void> SnippetStore::save(const std::vector<Snippet>& snippets) {
    json list = json::array();
    for (const auto& s : snippets)
        list.push_back(s.toJson());
    co_await writeJsonAtomic(file_, list);
}
