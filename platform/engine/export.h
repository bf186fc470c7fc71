// Symbol export for the nuvrel_engine shared library, which the runner and the application module share.
#pragma once

#include <QtCore/qglobal.h>

#if defined(NUVREL_ENGINE_BUILD)
#define NUVREL_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define NUVREL_ENGINE_EXPORT Q_DECL_IMPORT
#endif
