#pragma once

#include "artcanvas.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

// Every picture of the editor: the 27 images of the forms and the application icon, each with its file
// name, its size, its channels and the number of slices it is cut into.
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
        std::function<QImage()> draw;
    };

    // The images of the forms.
    static const std::vector<Entry>& formImages();
    // The application icon of the desktop entry.
    static const Entry& icon();

    // Writes the form images into `folder`; false with a message in `error` when a file cannot be written.
    static bool writeFormImages(const QString& folder, QString* error);
    static bool writeImage(const Entry& entry, const QString& path, QString* error);
};
