// The two host-key refusals that end a session's reconnect loop for good (with AuthRejected of the SSH
// layer): the server showed another key than the pinned one, or the user did not trust a new key.
#pragma once

#include "app/core/errors.h"

class HostKeyMismatch : public AppError {
  public:
    HostKeyMismatch(QString expected, QString got);
    const QString& expected() const { return expected_; }
    const QString& got() const { return got_; }
    std::optional<QString> localizedText(const AppLocalizations& l10n) const override;

  private:
    QString expected_;
    QString got_;
};

class TrustDeclined : public AppError {
  public:
    TrustDeclined();
    std::optional<QString> localizedText(const AppLocalizations& l10n) const override;
};
