// Writes the stand-in firmware image (tests only; see standinfirmware.h) to the file named on the
// command line.
#include "standinfirmware.h"

#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.syx\n", argv[0]);
        return 2;
    }
    const QByteArray image = StandinFirmware::build();
    if (image.isEmpty())
        return 1;
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
