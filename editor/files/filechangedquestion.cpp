#include "filechangedquestion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace FileChangedQuestion {

bool writeOver(QWidget* window, const QString& fileName)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("FileChangedQuestion", text); };
    const bool setlist = QFileInfo(fileName).fileName() == QLatin1String("setlist.json");
    QMessageBox box(QMessageBox::Warning, tr("File Changed"),
                    tr("%1 was changed by another program since the editor last read or wrote it.")
                        .arg(QDir::toNativeSeparators(fileName)),
                    QMessageBox::NoButton, window);
    box.setInformativeText((setlist
                                ? tr("Write the editor's setlist over it? The other change is then lost.")
                                : tr("Write the editor's presets over it? The other change is then lost.")) +
                           QLatin1Char(' ') + tr("Or leave the file as it is: the editor keeps its edits."));
    QPushButton* write = box.addButton(tr("&Write Over It"), QMessageBox::DestructiveRole);
    QPushButton* leave = box.addButton(tr("&Leave the File"), QMessageBox::RejectRole);
    box.setDefaultButton(leave);
    box.setEscapeButton(leave);
    box.exec();
    return box.clickedButton() == write;
}

} // namespace FileChangedQuestion
