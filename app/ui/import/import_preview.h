// The checklist of an import: one row per server read from the source, those already saved marked and not
// tickable. Finishes with the chosen servers in list order; any other way out gives no result.
#pragma once

#include "app/core/import/imported_server.h"
#include "app/ui/import/import_page.h"

#include <vector>

class AppState;
class QCheckBox;

class ImportPreview : public importui::Page {
    Q_OBJECT
  public:
    ImportPreview(AppState& state, std::vector<ImportedServer> servers, QString localUser,
                  QWidget* parent = nullptr);

    std::vector<ImportedServer> chosenServers() const;

  private:
    void refresh();
    std::vector<ImportedServer> servers_;
    std::vector<bool> duplicate_;
    std::vector<QCheckBox*> boxes_;
};
