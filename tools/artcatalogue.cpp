/*
 * Builds the catalogue of the editor's pictures and writes them out as PNG files. The helpers
 * button, arrow and whole each turn a file name, a size, the channels and a drawing into an Entry.
 * button and arrow make two-slice sheets through ButtonArt::sheet, and whole wraps any drawing as
 * a single slice. formImages and icon build their entries once, in function-local statics, and
 * hand out references to them. writeFormImages creates the folder and then writes every form image
 * twice, at scale 1 under its own name and at scale 2 under its "@2x" name, stopping at the first
 * failure.
 */
#include "artcatalogue.h"

#include "artpalette.h"
#include "buttonart.h"
#include "logoart.h"
#include "panelart.h"
#include "setlistart.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

namespace {

using Channels = ArtCanvas::Channels;

// What an opaque sheet's rounded corners show: the surface the button sits on.
QColor surfaceBehind(Channels channels, const QColor& surface)
{
    // An Rgb sheet drops its alpha, so the pixels outside the rounded body would show the fill
    // colour; filling with the surface the button sits on makes those corners vanish into it. With
    // alpha they stay transparent instead.
    return channels == ArtCanvas::Rgb ? surface : QColor(Qt::transparent);
}

ArtCatalogue::Entry button(const char* file, int width, int height, Channels channels, const char* caption,
                           const QColor& surface = ArtPalette::kFace)
{
    const QString text = QString::fromLatin1(caption);
    // The lambda captures by value, so each entry carries its caption, size, channels and surface,
    // and draws the sheet afresh on each call at whatever scale it is given. The 2 is the slice
    // count of a button sheet.
    return {QString::fromLatin1(file), width, height, channels, 2, [=](int scale) {
                return ButtonArt::sheet(width, height, channels, surfaceBehind(channels, surface),
                                        ButtonArt::Text, text, scale);
            }};
}

ArtCatalogue::Entry arrow(const char* file, int width, int height, Channels channels, ButtonArt::Caption kind,
                          const QColor& surface)
{
    // No text is passed; `kind` alone decides which triangle is drawn in each slice.
    return {QString::fromLatin1(file), width, height, channels, 2, [=](int scale) {
                return ButtonArt::sheet(width, height, channels, surfaceBehind(channels, surface), kind,
                                        QString(), scale);
            }};
}

ArtCatalogue::Entry whole(const char* file, int width, int height, Channels channels,
                          std::function<QImage(int scale)> draw)
{
    // A whole picture is one slice, and its drawing is moved into the entry.
    return {QString::fromLatin1(file), width, height, channels, 1, std::move(draw)};
}

} // namespace

const std::vector<ArtCatalogue::Entry>& ArtCatalogue::formImages()
{
    constexpr Channels Rgb = ArtCanvas::Rgb;
    constexpr Channels Rgba = ArtCanvas::Rgba;
    const QColor dialog = PanelArt::kDialogBar;
    const QColor plate = PanelArt::kPlate;
    // The vector is built on the first call only, and every later call returns the same one. The
    // colours read just above therefore only take effect during that first build.
    static const std::vector<Entry> entries = {
        whole("back_Tarsin.png", 684, 792, Rgb, [](int scale) { return PanelArt::frontPanel(scale); }),
        whole("tarsin_logo.png", 384, 200, Rgba, [](int scale) { return LogoArt::logo(scale); }),
        whole("back_tarsin_setlist.png", 1200, 827, Rgb,
              [](int scale) { return SetlistArt::background(scale); }),
        whole("back_save_dialog.png", 288, 198, Rgba, [](int scale) { return PanelArt::dialog(scale); }),
        button("button_easy_update.png", 174, 25, Rgba, "update"),
        button("button_revert.png", 74, 18, Rgba, "revert"),
        button("button_autofill.png", 74, 18, Rgba, "autofill"),
        button("button_open.png", 74, 18, Rgb, "open", plate),
        button("button_save.png", 74, 18, Rgb, "save", plate),
        arrow("inc_large.png", 46, 10, Rgba, ButtonArt::UpTriangle, ArtPalette::kFace),
        arrow("dec_large.png", 46, 10, Rgb, ButtonArt::DownTriangle, plate),
        arrow("inc_small.png", 22, 11, Rgb, ButtonArt::UpTriangle, ArtPalette::kField),
        arrow("dec_small.png", 22, 11, Rgb, ButtonArt::DownTriangle, ArtPalette::kField),
        button("copypitches.png", 192, 18, Rgba, "copy pitches"),
        button("button_paste_pitches.png", 192, 18, Rgba, "paste pitches"),
        button("transposepitches.png", 192, 18, Rgba, "transpose pitches"),
        button("audition_pitches.png", 192, 18, Rgba, "audition pitches"),
        button("button_clearcurrentkey.png", 193, 18, Rgba, "clear current key"),
        button("button_clearall.png", 192, 18, Rgba, "clear all"),
        button("save_long.png", 138, 18, Rgb, "save", dialog),
        button("cancel.png", 138, 18, Rgb, "cancel", dialog),
        button("button_update_long.png", 138, 18, Rgba, "update"),
        button("button_close.png", 138, 18, Rgba, "close"),
        button("button_settings.png", 242, 18, Rgb, "open settings"),
        button("copy_settings.png", 192, 18, Rgba, "copy settings"),
        whole("WHITE_back_number.png", 39, 21, Rgb,
              [](int scale) { return ButtonArt::numberBox(39, 21, false, ArtPalette::kFace, scale); }),
        whole("back_number_drk.png", 39, 21, Rgb,
              [](int scale) { return ButtonArt::numberBox(39, 21, true, ArtPalette::kFace, scale); }),
    };
    return entries;
}

const ArtCatalogue::Entry& ArtCatalogue::icon()
{
    // LogoArt::icon takes its size in pixels rather than a scale, so the scale is folded in here:
    // at scale 2 the icon is drawn 512 pixels square.
    static const Entry entry = whole("tarsin-editor.png", 256, 256, ArtCanvas::Rgba,
                                     [](int scale) { return LogoArt::icon(256 * scale); });
    return entry;
}

QString ArtCatalogue::Entry::twiceFileName() const
{
    QString name = fileName;
    return name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
}

bool ArtCatalogue::writeImage(const Entry& entry, const QString& path, QString* error, int scale)
{
    // QSaveFile writes to a temporary file and only replaces `path` on commit, so a failed write
    // leaves any earlier file at `path` as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, "png");
    // The picture is drawn here, at the requested scale, just before it is encoded. A failed
    // encode skips the commit through short-circuiting, so nothing reaches `path`.
    if (!writer.write(entry.draw(scale)) || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
        return false;
    }
    return true;
}

bool ArtCatalogue::writeFormImages(const QString& folder, QString* error)
{
    // mkpath also succeeds when the folder already exists, so running again over an earlier output
    // is allowed.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // The `||` stops the loop at the first failing write, with `error` already filled in by
    // writeImage. Files written before the failure stay on disk.
    for (const Entry& entry : formImages()) {
        if (!writeImage(entry, QDir(folder).filePath(entry.fileName), error) ||
            !writeImage(entry, QDir(folder).filePath(entry.twiceFileName()), error, 2))
            return false;
    }
    return true;
}
