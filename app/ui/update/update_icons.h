// The signs of the update banner and rows, drawn in the given colour.
#pragma once

#include <QIcon>

class QColor;

enum class UpdateSign {
    update,  // an arrow down onto a line: a new version
    restart, // a circle arrow: install and restart
    refresh, // two half-circle arrows: check now
};

QIcon updateSignIcon(UpdateSign sign, const QColor& color, int size);
