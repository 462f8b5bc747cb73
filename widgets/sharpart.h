#pragma once

#include "widgetsexport.h"

#include <QPixmap>

// The sharper twins of the application's pictures, by Qt's convention for screens of twice the pixel
// density: "<name>@2x.png" among the resources is the picture "<name>.png" beside it, drawn at twice the
// size. A form hands a UxPix its picture, not the picture's file, so the twin is found by the pixels of
// the picture: on first use every picture that has a twin is indexed by its pixels.
namespace SharpArt {

// The twin of `picture` (device pixel ratio 2, twice the size), or a null pixmap when it has none.
TARSIN_WIDGETS_EXPORT QPixmap twin(const QPixmap& picture);

} // namespace SharpArt
