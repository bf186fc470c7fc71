// Where the screenshot tests put their pictures: the folder NUVREL_SHOT_DIR names, for a look by eye, else a
// temporary folder, so that they run on every run. Each picture is read back and must not be one colour.
#pragma once

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace shots {

class ShotDir {
  public:
    ShotDir() : path_(qEnvironmentVariable("NUVREL_SHOT_DIR")) {
        if (path_.isEmpty()) {
            temp_.emplace();
            path_ = temp_->path();
        }
        QDir().mkpath(path_);
    }
    QString path() const { return path_; }

    // Writes the picture as `file` and checks what reached the disk: the same size, more than one colour.
    ::testing::AssertionResult save(const QImage& picture, const QString& file) const {
        const QString at = path_ + QLatin1Char('/') + file;
        if (picture.isNull()) return ::testing::AssertionFailure() << "no picture for " << file.toStdString();
        if (!picture.save(at)) return ::testing::AssertionFailure() << "cannot write " << at.toStdString();
        const QImage back = QImage(at).convertToFormat(QImage::Format_RGB32);
        if (back.isNull() || back.size() != picture.size())
            return ::testing::AssertionFailure() << at.toStdString() << " does not read back";
        const QRgb first = back.pixel(0, 0);
        for (int y = 0; y < back.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(back.constScanLine(y));
            for (int x = 0; x < back.width(); ++x)
                if (line[x] != first) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << file.toStdString() << " is one colour all over";
    }
    ::testing::AssertionResult save(const QPixmap& picture, const QString& file) const {
        return save(picture.toImage(), file);
    }

  private:
    QString path_;
    std::optional<QTemporaryDir> temp_;
};

} // namespace shots
