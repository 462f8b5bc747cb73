#pragma once

#include "artcanvas.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

// Every picture of the editor: the 27 images of the forms and the application icon, each with its file
// name, its size, its channels and the number of slices it is cut into. Each image of the forms is also
// drawn at twice its size for screens of twice the pixel density, as "<name>@2x.png" beside it, which Qt's
// convention and the widgets take for the same picture at device pixel ratio 2.
class ArtCatalogue
{
public:
    struct Entry
    {
        QString fileName;
        int width;
        int height;
        ArtCanvas::Channels channels;
        int slices; // 1 for a whole picture, 2 for a button sheet
        std::function<QImage(int scale)> drawAt;

        // The picture at `scale` pixels a unit of its size: width × scale by height × scale.
        QImage draw(int scale = 1) const { return drawAt(scale); }
        // "name@2x.png" for "name.png".
        QString twiceFileName() const;
    };

    // The images of the forms.
    static const std::vector<Entry>& formImages();
    // The application icon of the desktop entry.
    static const Entry& icon();

    // Writes the form images, each at both sizes, into `folder`; false with a message in `error` when a
    // file cannot be written.
    static bool writeFormImages(const QString& folder, QString* error);
    static bool writeImage(const Entry& entry, const QString& path, QString* error, int scale = 1);
};
