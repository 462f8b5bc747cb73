#pragma once

#include <QtGlobal>

// The widget library is one shared object loaded by both the editor and the designer plug-in, so that
// every class has a single meta-object and qobject_cast works on widgets the form loader created.
#if defined(TARSIN_WIDGETS_LIBRARY)
#define TARSIN_WIDGETS_EXPORT Q_DECL_EXPORT
#else
#define TARSIN_WIDGETS_EXPORT Q_DECL_IMPORT
#endif
