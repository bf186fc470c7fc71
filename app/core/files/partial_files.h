// This device's hidden files on servers that a transfer may leave behind: the temporary file of an upload
// and, on a server that cannot rename over a file, the old file set aside meanwhile. Each is noted in a
// small file of the app's folder before it is made and struck off once it is gone, so a link lost midway,
// a crash or a restart never leaves one for good: the next session to that server removes them (and puts a
// set-aside old file back where its replacement never arrived). Every call reads and writes the file
// whole on the UI thread (strikes a turn later, together), so several books over one file agree.
#pragma once

#include <QString>
#include <vector>

class PartialFiles {
  public:
    struct Entry {
        QString path;
        QString restoreTo; // for a set-aside old file: where it belongs; empty for a temporary file
        QString session;   // the session that made it; a sweep leaves the files of sessions still open
        bool operator==(const Entry&) const = default;
    };

    // Empty `file`: nothing is kept.
    explicit PartialFiles(QString file) : file_(std::move(file)) {}

    // Noted before the file is made. A book that cannot be written is logged; the write goes on.
    void note(const QString& server, const Entry& entry) const;
    void strike(const QString& server, const QString& path) const;
    std::vector<Entry> of(const QString& server) const;
    // Writes what was struck off and not yet written.
    void flush() const;

    const QString& file() const { return file_; }

  private:
    struct Row {
        QString server;
        Entry entry;
    };
    std::vector<Row> load() const;
    void save(const std::vector<Row>& rows) const;
    bool applyPending(std::vector<Row>& rows) const;

    QString file_;
};
