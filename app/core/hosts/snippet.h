// Named commands that the terminal can send, and their file "snippets.json".
#pragma once

#include "app/core/base/damaged_file.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <vector>

struct Snippet {
    QString name;
    QString command;

    nlohmann::ordered_json toJson() const;
    static Snippet fromJson(const nlohmann::ordered_json& obj);
};

class SnippetStore {
  public:
    explicit SnippetStore(QString file);

    static std::vector<Snippet> defaults();
    // The defaults (not written) when the file does not exist or cannot be read at all; otherwise every entry
    // that reads. Whatever is left out is copied aside first (setAside()).
    QCoro::Task<std::vector<Snippet>> load();
    QCoro::Task<void> save(const std::vector<Snippet>& snippets);
    const QString& file() const { return file_; }
    const std::optional<SetAsideFile>& setAside() const { return setAside_; }

  private:
    QString file_;
    std::optional<SetAsideFile> setAside_;
};
