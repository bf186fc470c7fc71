/*
 * Converts snippets to and from JSON objects with "name" and "command" strings, and loads or saves
 * the whole list as one JSON array. load falls back to the built-in defaults when the file is
 * absent or yields nothing. Anything unreadable is recorded in setAside_ for the caller.
 */
#include "app/core/hosts/snippet.h"

#include "app/core/base/json_file.h"
#include "app/core/base/json_read.h"
#include "app/core/base/store_write.h"

#include <QFile>

using namespace jsonread;

nlohmann::ordered_json Snippet::toJson() const {
    return json{{"name", str(name)}, {"command", str(command)}};
}

Snippet Snippet::fromJson(const nlohmann::ordered_json& obj) {
    // This checks that the item is an object before its two required strings are read.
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
    // A missing file counts as a first run, so the defaults are returned and nothing is written.
    if (!QFile::exists(file_)) co_return defaults();
    std::vector<Snippet> out;
    setAside_ = co_await readListSettingAside(
        file_, [&out](const json& item) { out.push_back(Snippet::fromJson(item)); });
    // Nothing of the file could be read: as if there were none.
    if (setAside_ && setAside_->skipped == 0 && out.empty()) co_return defaults();
    co_return out;
}

QCoro::Task<void> SnippetStore::save(const std::vector<Snippet>& snippets) {
    json list = json::array();
    for (const auto& s : snippets)
        list.push_back(s.toJson());
    // The whole list is written in order, replacing the previous file.
    co_await writeJsonAtomicFor(this, file_, list);
}
