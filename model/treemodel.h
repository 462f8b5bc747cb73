#ifndef TREEMODEL_H
#define TREEMODEL_H

#include "jsonreader.h"

#include <QAbstractItemModel>
#include <QVariant>

class TreeItem;

// The preset document as an item model. It owns the root node (whose value is the list ["root1"]) and so
// the whole tree; the parsed document is read below the root.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TreeModel(const QVariant& data, QObject* parent = nullptr);
    ~TreeModel() override;

    // The model of a document's text, read straight into the tree; null when the text does not parse, with
    // the error's line and text in error.
    static TreeModel* fromText(const QByteArray& text, JsonReader::Result& error, QObject* parent = nullptr);
    // The same for the text of a file; a file that cannot be read gives the error line 0 and the reason.
    static TreeModel* fromFile(const QString& fileName, JsonReader::Result& error, QObject* parent = nullptr);

    TreeItem* root();

    void backup();
    void ssEmitValues();
    void splitSharedPrefixChildren();
    // Whether the tree, as read, holds no flat key to split and no group twice below one node, so that
    // splitSharedPrefixChildren would change nothing. False when that is not known: a tree made from a
    // parsed value.
    bool readNested() const { return nestedOnRead; }
    TreeItem* treeItemByType(int type);
    TreeItem* treeItemByTypeString(int type, QString text);
    // The export of the whole tree, in the shape the document is written in.
    QVariant data();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setupModelData(const QVariant& value, TreeItem* parent, QString& indent, QString key);
    void showData(const QVariant& value, QString indent);
    TreeItem* child(TreeItem* start, QString key);
    QList<TreeItem*>* childrenOf(TreeItem* start, QString key);
    QString* childStringOf(TreeItem* start, QString key);

public slots:
    void revert() override;

private:
    explicit TreeModel(QObject* parent);

    TreeItem* itemAt(const QModelIndex& index) const;

    TreeItem* rootItem;
    bool nestedOnRead = false;
};

#endif // TREEMODEL_H
