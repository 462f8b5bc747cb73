#ifndef PLANTAROTREEVIEW_H
#define PLANTAROTREEVIEW_H

#include <QTreeView>
#include <QVariant>

#include <memory>

class QFile;
class TreeModel;

// A developer's viewer of a preset file: builds a TreeModel from a parsed value, a file or the program
// arguments (the second names a JSON file) and shows it in a window of its own.
class PlantaroTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit PlantaroTreeView(const QVariant& value, QWidget* parent = nullptr);
    explicit PlantaroTreeView(QFile& file, QWidget* parent = nullptr);
    PlantaroTreeView(int argc, char** argv, QWidget* parent = nullptr);
    ~PlantaroTreeView() override;

    void splitSharedPrefixChildren();

    TreeModel* treeModel() const { return model.get(); }
    QTreeView* treeWindow() const { return view.get(); }

private:
    void readFile(QFile& file);
    void showTree(const QVariant& value);

    std::unique_ptr<TreeModel> model;
    std::unique_ptr<QTreeView> view;
    bool fileRead = false;
};

// Does nothing; a place to set a breakpoint.
void stop_here();

#endif // PLANTAROTREEVIEW_H
