#pragma once

#include <QColor>

// The colours the art shares with the forms: the panel face behind the forms' opaque titles, the dark
// fields with their cyan figures and the beige menus.
namespace ArtPalette {

inline const QColor kFace(228, 226, 214);
inline const QColor kFaceShade(214, 211, 198);
inline const QColor kGroove(176, 172, 160);
inline const QColor kHighlight(246, 245, 238);
inline const QColor kInk(46, 46, 44);
inline const QColor kSoftInk(108, 106, 98);
inline const QColor kCyan(121, 235, 241);
inline const QColor kField(77, 77, 77);
inline const QColor kWell(54, 56, 60);
inline const QColor kWellEdge(30, 31, 34);
inline const QColor kAccent(232, 92, 40);

} // namespace ArtPalette
