// Failures of the secret stores. None of them ever carries a secret's value.
#pragma once

#include "app/core/base/errors.h"

// "secrets.json" exists but cannot be used; it is left untouched so that no secret is lost.
class SecretFileError : public AppError {
  public:
    enum class Problem { unreadable, damaged, unwritable };
    SecretFileError(Problem problem, QString path, QString reason);
    Problem problem() const { return problem_; }
    const QString& path() const { return path_; }
    const QString& reason() const { return reason_; }

  private:
    Problem problem_;
    QString path_;
    QString reason_;
};

// A value in the platform's credential storage that cannot be put together again (a part is missing or
// does not belong to the rest).
class SecretDamaged : public AppError {
  public:
    explicit SecretDamaged(QString name);
    const QString& name() const { return name_; }

  private:
    QString name_;
};
