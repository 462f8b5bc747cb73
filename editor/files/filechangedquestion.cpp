/*
 * Asks the user, in a modal warning box over the given window, whether to write the editor's
 * setlist or presets over a file that changed on disk, or leave the file alone. An empty reason
 * means the file was changed but can be read; a non-empty one means it can no longer be read and
 * is named in the text. Returns true only when the user clicks the write button.
 */
#include "filechangedquestion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace FileChangedQuestion {

bool writeOver(QWidget* window, const QString& fileName, const QString& unreadable)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("FileChangedQuestion", text); };
    // Only a file named exactly setlist.json, in any folder, is worded as the setlist; any other
    // name is worded as the presets.
    const bool setlist = QFileInfo(fileName).fileName() == QLatin1String("setlist.json");
    const QString file = QDir::toNativeSeparators(fileName);
    // What stands there now is said as it is: a file that cannot be read is no change to lose, only
    // something that is no longer what the editor read or wrote.
    const QString what =
        unreadable.isEmpty()
            ? tr("%1 was changed by another program since the editor last read or wrote it.").arg(file)
            : tr("%1 is no longer what the editor last read or wrote, and it cannot be read: %2.")
                  .arg(file, unreadable);
    const QString question =
        unreadable.isEmpty()
            ? (setlist ? tr("Write the editor's setlist over it? The other change is then lost.")
                       : tr("Write the editor's presets over it? The other change is then lost."))
            : (setlist ? tr("Write the editor's setlist in its place?")
                       : tr("Write the editor's presets in its place?"));
    QMessageBox box(QMessageBox::Warning, tr("File Changed"), what, QMessageBox::NoButton, window);
    box.setInformativeText(question + QLatin1Char(' ') +
                           tr("Or leave the file as it is: the editor keeps its edits."));
    QPushButton* write = box.addButton(tr("&Write Over It"), QMessageBox::DestructiveRole);
    QPushButton* leave = box.addButton(tr("&Leave the File"), QMessageBox::RejectRole);
    // Leave is both default and escape button, so Enter, Escape or closing the box keeps the file
    // untouched.
    box.setDefaultButton(leave);
    box.setEscapeButton(leave);
    box.exec();
    return box.clickedButton() == write;
}

} // namespace FileChangedQuestion
