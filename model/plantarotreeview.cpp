/*
 * Every constructor ends in showTree, which makes a TreeModel and shows it in a separate top-level
 * QTreeView that this object owns, not in itself. Files go through readFile, which logs a parse
 * error and then shows nothing.
 */
#include "plantarotreeview.h"

#include "jsonreader.h"
#include "treemodel.h"

#include <QDebug>
#include <QFile>

PlantaroTreeView::PlantaroTreeView(const QVariant& value, QWidget* parent) : QTreeView(parent)
{
    showTree(value);
}

PlantaroTreeView::PlantaroTreeView(QFile& file, QWidget* parent) : QTreeView(parent)
{
    readFile(file);
}

PlantaroTreeView::PlantaroTreeView(int argc, char** argv, QWidget* parent) : QTreeView(parent)
{
    // A missing argument, or a path that does not exist, leaves the viewer with no model and no
    // message.
    if (argc < 2 || !argv || !argv[1])
        return;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (file.exists())
        readFile(file);
}

PlantaroTreeView::~PlantaroTreeView()
{
    // The window goes before the model it shows.
    view.reset();
}

void PlantaroTreeView::readFile(QFile& file)
{
    const JsonReader::Result parsed = JsonReader::parseFile(file.fileName());
    if (!parsed.ok) {
        qCritical("%s:%i - Error: %s", qPrintable(file.fileName()), parsed.errorLine,
                  qPrintable(parsed.errorText));
        return;
    }
    fileRead = true;
    showTree(parsed.value);
}

void PlantaroTreeView::showTree(const QVariant& value)
{
    model = std::make_unique<TreeModel>(value);
    view = std::make_unique<QTreeView>();
    view->setModel(model.get());
    view->setWindowTitle(QStringLiteral("new Simple Tree Model"));
    view->show();
}

void PlantaroTreeView::splitSharedPrefixChildren()
{
    // Trees given as a value, and files that failed to parse, are never split.
    if (fileRead && model)
        model->splitSharedPrefixChildren();
}

void stop_here() {}
