/*
 * Builds the key-file errors and reduces any exception to text that can be shown without its
 * input.
 */
#include "app/core/keys/key_errors.h"

#include "app/core/base/json_read.h"

#include <new>
#include <system_error>
#include <typeinfo>

KeyFormatError::KeyFormatError(const QString& detail)
    : KeyFileError("Unsupported key file: " + detail.toStdString()), detail_(detail) {}

QString safeErrorDetail(const std::exception& error) {
    // Derived classes are tested before their bases: KeyFormatError before KeyFileError, and the
    // std errors before logic_error and runtime_error. That way each error reports its own kind.
    if (auto* f = dynamic_cast<const KeyFormatError*>(&error)) return f->detail();
    if (dynamic_cast<const KeyFileError*>(&error)) return QString::fromUtf8(error.what());
    // JSON format errors name a key of our own files, never their values.
    if (dynamic_cast<const JsonFormatError*>(&error)) return QString::fromUtf8(error.what());
    if (dynamic_cast<const std::bad_alloc*>(&error)) return QStringLiteral("out of memory");
    if (dynamic_cast<const std::out_of_range*>(&error)) return QStringLiteral("out of range");
    if (dynamic_cast<const std::range_error*>(&error)) return QStringLiteral("range error");
    if (dynamic_cast<const std::length_error*>(&error)) return QStringLiteral("length error");
    if (dynamic_cast<const std::invalid_argument*>(&error)) return QStringLiteral("invalid argument");
    if (dynamic_cast<const std::system_error*>(&error)) return QStringLiteral("system error");
    if (dynamic_cast<const std::logic_error*>(&error)) return QStringLiteral("logic error");
    if (dynamic_cast<const std::runtime_error*>(&error)) return QStringLiteral("runtime error");
    return QStringLiteral("error");
}
