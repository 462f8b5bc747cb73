#pragma once

#include <QString>
#include <QStringList>

// The folder the editor works in: the user's data folder ($XDG_DATA_HOME/tarsin-editor), whatever folder the
// program was started from. The preset document and the setlist lie in it as "presets/tarsin.json" and
// "presets/setlist.json", named by their absolute paths from the start on, so that a folder removed while
// the editor runs is made again at its place (EditorLock::keep) rather than looked for in a working folder
// that is gone. On first use it is seeded from the sample presets that come with the program; a file that
// is already there is never replaced.
class DataFolder
{
public:
    // $XDG_DATA_HOME/tarsin-editor, by default ~/.local/share/tarsin-editor.
    static QString userFolder();
    // Where the sample presets come with the program: "<bin>/../share/tarsin-editor/presets" (the data
    // folder of the install, relative to the program's folder), which the install and the build tree both
    // lay out.
    static QString samplesFor(const QString& applicationDir);

    // Makes `folder`/presets, copies each sample that is missing there, and checks that the editor can
    // write its files. False with a message for the user when the folder cannot be made or written. A
    // sample that cannot be copied (a full disk) leaves a folder the editor can work in: notSeeded then
    // says for the user which file is missing and why.
    static bool prepare(const QString& folder, const QString& samples, QString* message,
                        QString* notSeeded = nullptr);

    // prepare() for the user's folder and the program's samples, then makes the folder the working folder,
    // from which the preset manager takes the absolute names of its files.
    static bool enter(QString* message, QString* notSeeded = nullptr);
};
