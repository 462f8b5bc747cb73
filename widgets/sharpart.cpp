#include "sharpart.h"

#include <QDirIterator>
#include <QHash>
#include <QImage>

namespace {

struct Key
{
    QSize size;
    size_t pixels;
    bool operator==(const Key& other) const { return size == other.size && pixels == other.pixels; }
};

size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.size.width(), key.size.height(), key.pixels);
}

// A picture's pixels in one format, however the picture was loaded: a pixmap holds its pixels
// premultiplied, and so does this.
Key keyOf(const QImage& image)
{
    const QImage canonical = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return {canonical.size(), qHashBits(canonical.constBits(), size_t(canonical.sizeInBytes()))};
}

struct Twin
{
    QString path;
    QPixmap picture; // loaded when first asked for
};

QHash<Key, Twin>& index()
{
    static QHash<Key, Twin> twins = [] {
        QHash<Key, Twin> found;
        QDirIterator files(QStringLiteral(":/"), {QStringLiteral("*@2x.png")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString twice = files.next();
            const QImage once(QString(twice).replace(QStringLiteral("@2x.png"), QStringLiteral(".png")));
            if (!once.isNull())
                found.insert(keyOf(once), Twin{twice, QPixmap()});
        }
        return found;
    }();
    return twins;
}

} // namespace

QPixmap SharpArt::twin(const QPixmap& picture)
{
    if (picture.isNull() || picture.devicePixelRatio() != 1)
        return QPixmap();
    auto found = index().find(keyOf(picture.toImage()));
    if (found == index().end())
        return QPixmap();
    if (found->picture.isNull()) {
        // Qt gives a picture named "@2x" its device pixel ratio of 2.
        found->picture = QPixmap(found->path);
        if (found->picture.size() != picture.size() * 2)
            found->picture = QPixmap();
    }
    return found->picture;
}
