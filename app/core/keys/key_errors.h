// The three errors of private-key files (OpenSSH, PEM, PuTTY). Their texts are fixed English; a format
// error's detail names what is wrong and never quotes bytes of the key file.
#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

class KeyFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Unsupported key file: " followed by the detail.
class KeyFormatError : public KeyFileError {
  public:
    explicit KeyFormatError(const QString& detail);
    const QString& detail() const { return detail_; }

  private:
    QString detail_;
};

class KeyWrongPassphrase : public KeyFileError {
  public:
    KeyWrongPassphrase() : KeyFileError("Wrong passphrase") {}
};

class KeyPassphraseRequired : public KeyFileError {
  public:
    KeyPassphraseRequired() : KeyFileError("Passphrase required") {}
};

// What of an error may be shown: a format error's detail without its input, otherwise only the error's
// kind ("range error", "out of memory", ...).
QString safeErrorDetail(const std::exception& error);
