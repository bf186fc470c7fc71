// WidgetFileDrop: FileDrop through Qt's drag and drop on the target widget. Only local files and folders
// are taken; other URLs in a drop are ignored, and a drag with none is refused.
#pragma once

#include "platform/plugins/export.h"
#include "platform/plugins/file_drop.h"

class QMimeData;

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT WidgetFileDrop final : public FileDrop {
  public:
    void attach(QWidget* target, Handlers handlers) override;
    void detach(QWidget* target) override;

    // The local paths a drag carries, in its order.
    static QStringList localPaths(const QMimeData* mime);
};

} // namespace nuvrel::plugins
