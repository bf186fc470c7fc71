// Symbol export for the nuvrel_plugins shared library (one copy of each interface for runner and module).
#pragma once

#include <QtCore/qglobal.h>

#if defined(NUVREL_PLUGINS_BUILD)
#define NUVREL_PLUGINS_EXPORT Q_DECL_EXPORT
#else
#define NUVREL_PLUGINS_EXPORT Q_DECL_IMPORT
#endif
