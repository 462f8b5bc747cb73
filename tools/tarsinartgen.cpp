// Draws the editor's pictures: the images of the forms into the folder named first on the command line
// and, when a second argument is given, the application icon into that file. The drawing is
// deterministic, so the committed pictures can be checked against a fresh run.
#include "artcatalogue.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE-FOLDER [ICON.png]\n", argv[0]);
        return 2;
    }
    QString error;
    bool ok = ArtCatalogue::writeFormImages(QString::fromLocal8Bit(argv[1]), &error);
    if (ok && argc == 3)
        ok = ArtCatalogue::writeImage(ArtCatalogue::icon(), QString::fromLocal8Bit(argv[2]), &error);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(error));
        return 1;
    }
    return 0;
}
