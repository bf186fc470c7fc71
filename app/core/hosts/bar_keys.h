// The key bar's catalogue: every key the strip below the terminal can hold, by id, with its label and the
// text it types, in the order the editor offers them; how the chosen keys fall into rows and the editor's
// reordering step.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

using BarKeyLabel = std::pair<QString, QString>; // id, label

// The 54 keys in catalogue order.
const std::vector<BarKeyLabel>& barKeyLabels();
// The label of a catalogue id; empty for an id the catalogue lacks.
QString barKeyLabel(const QString& id);
bool isBarKey(const QString& id);
// The fixed text of a key-bar id, or none for ids that are latches, terminal keys or unknown.
std::optional<QByteArray> barKeyText(const QString& id);

// The keys of the strip, row by row: only ids with a label, in their order; two rows (the first holding
// the larger half) when barRows asks for two or more and there are at least two keys, else one row.
// No keys: no rows.
QList<QStringList> keyBarRows(const QStringList& barKeys, int64_t barRows);

// Moves the key at `from` so that it ends at `to`, counted in the list without the moved key (a drop on
// its own place is to == from). `to` past the end means the end. False when nothing changed.
bool moveBarKey(QStringList& keys, int from, int to);
