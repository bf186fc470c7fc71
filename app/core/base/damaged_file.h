// Stores whose file may be damaged. A file that cannot be read in full is copied aside as
// "<file>.damaged-<ms>" before anything else happens, so the next save cannot destroy what the user had,
// and the answer says where the copy is so the user can be told.
#pragma once

#include "app/core/base/errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// A store file that was copied aside at load.
struct SetAsideFile {
    QString file;             // the store's own file
    QString aside;            // the copy of its original bytes
    int skipped = 0;          // entries left out; 0 when the file as a whole could not be read
    QStringList skippedNames; // the names of those entries that still carry a readable one
    // The file's text was broken (damaged: its whole entries were kept), or ended inside the list (cut:
    // whatever followed is gone, so `skipped` counts only what is known to be left out).
    bool damaged = false;
    bool cut = false;
    int kept = 0; // entries read back from a damaged or cut file
    // unreadable: damaged; differs: readable, but its values lost to those of another store
    enum class Why { unreadable, differs };
    Why why = Why::unreadable;
};

// A store file that can be neither read nor copied aside (a folder in its place, a failing disk). It is left
// as it is; start-up cannot go on past it.
class StoreFileUnusable : public AppError {
  public:
    StoreFileUnusable(QString path, QString reason);
    const QString& path() const { return path_; }
    const QString& reason() const { return reason_; }

  private:
    QString path_;
    QString reason_;
};

// What can still be read of a JSON object whose text is broken or cut short: every member whose own text is
// whole. Nothing when the text does not begin as an object.
struct SalvagedObject {
    std::string members;   // the whole members as the text of one object
    int kept = 0;          // how many
    int lost = 0;          // members broken, and the one the cut went through
    QStringList lostNames; // their keys where one is whole
    bool cut = false;      // the text ends inside the object
};
std::optional<SalvagedObject> salvageObject(const QByteArray& text);

// Copies `file` aside now and answers where; `problem` goes to the log. Throws when the copy fails.
SetAsideFile keepAside(const QString& file, const QString& problem, int skipped = 0,
                       const std::function<qint64()>& nowMs = {});

// Runs `read`; when it throws, copies the file aside and answers where. Nothing when the read succeeded.
QCoro::Task<std::optional<SetAsideFile>> loadOrSetAside(QString file, std::function<QCoro::Task<void>()> read,
                                                        std::function<qint64()> nowMs = {});

// Reads a JSON list entry by entry: `take` turns one element into the store's value and throws when it
// cannot. Entries that fail are left out and the others kept, also those of a list whose text is broken or
// cut short; when any fails, or the file is not a readable list, the file is copied aside. A missing file
// reads as an empty list with nothing set aside.
QCoro::Task<std::optional<SetAsideFile>>
readListSettingAside(QString file, std::function<void(const nlohmann::ordered_json&)> take,
                     std::function<qint64()> nowMs = {});
