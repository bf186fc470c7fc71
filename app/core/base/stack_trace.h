// The top of the current call stack as one short text, for log lines of errors that would otherwise say
// only what went wrong and not where. Empty where the C library offers no backtrace.
#pragma once

#include <QString>

// Up to `frames` frames, nearest first, joined by " | "; the caller's own frame and `skip` more are left
// out, and so are the frames of Qt's message logging.
QString stackTop(int frames = 4, int skip = 0);
