// The imported keys: what key files are, one row per key with copying its public key and deleting it, and
// a button that imports another key file. Rebuilt whenever the application state changes. Opened from
// the settings page.
#pragma once

#include "app/core/keys/key_store.h"
#include "app/ui/import/import_page.h"

#include <QCoro/QCoroTask>

class AppState;
class QMenu;
class QPushButton;

class KeysScreen : public importui::Page {
    Q_OBJECT
  public:
    explicit KeysScreen(AppState& state, QWidget* parent = nullptr);
    // The menu of one key's row ("Copy public key", "Delete").
    QMenu* makeKeyMenu(const ImportedKey& key, QWidget* parent);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    void placeImportButton();
    QCoro::Task<void> confirmDelete(ImportedKey key);
    AppState& state_;
    QPushButton* import_;
};
