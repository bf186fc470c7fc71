// Named commands that the terminal can send, and their file "snippets.json".
#pragma once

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
    // The defaults (not written) when the file does not exist; an undecodable file throws.
    QCoro::Task<std::vector<Snippet>> load();
    QCoro::Task<void> save(const std::vector<Snippet>& snippets);
    const QString& file() const { return file_; }

  private:
    QString file_;
};
