// The "Device public key" dialog: this device's authorized_keys line to copy to servers without the agent,
// and where its private half is kept. Opened from the settings page through HostsScreen::showDeviceKey.
#pragma once

#include "app/ui/kit/dialog.h"

class AppState;
enum class KeyStorage;

class DeviceKeyDialog : public kit::Dialog {
    Q_OBJECT
  public:
    explicit DeviceKeyDialog(AppState& state, QWidget* parent = nullptr);
    const QString& keyLine() const { return line_; }

  private:
    QString line_;
};

// The text after "Private key: " for each place the device key may live.
QString keyStorageText(KeyStorage storage);
