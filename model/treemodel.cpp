/*
 * Wraps a TreeItem tree as a one-column item model and serves the rest of the program as its entry
 * point. The root node always exists and holds the list ["root1"]; the document is read below it.
 * fromText reads the text straight into the tree and only turns to JsonReader when that fails,
 * either to report the error or to build the tree from the parsed value. Indexes carry their node
 * as internal pointer, and an invalid index stands for the root, so index, parent and rowCount all
 * go through itemAt. Backup, revert, emit and search calls are passed on to the root node.
 */
#include "treemodel.h"

#include "datafile.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QDebug>

TreeModel::TreeModel(const QVariant& data, QObject* parent) : TreeModel(parent)
{
    QString indent;
    setupModelData(data, rootItem, indent, QString());
}

TreeModel::TreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      rootItem(new TreeItem(QVariant(QVariantList{QStringLiteral("root1")}), nullptr))
{}

TreeModel* TreeModel::fromText(const QByteArray& text, JsonReader::Result& error, QObject* parent)
{
    auto* model = new TreeModel(parent);
    // The direct read also records in nestedOnRead whether the tree needs splitting; on the
    // fallback path below, nestedOnRead stays false.
    if (TreeBuilder::read(text, model->rootItem, &model->nestedOnRead))
        return model;
    // A second parse of the same text either fills error with the line and text of the fault, or
    // gives a value the direct read did not take.
    error = JsonReader::parse(text);
    if (!error.ok) {
        delete model;
        return nullptr;
    }
    QString indent;
    model->setupModelData(error.value, model->rootItem, indent, QString());
    // The value is released once the tree is built, so the result the caller keeps holds no second
    // copy of the document.
    error.value = QVariant();
    return model;
}

TreeModel* TreeModel::fromFile(const QString& fileName, JsonReader::Result& error, QObject* parent)
{
    QByteArray text;
    // A file that cannot be read returns null with the reason in error.errorText.
    if (!DataFile::read(fileName, text, error.errorText))
        return nullptr;
    return fromText(text, error, parent);
}

TreeModel::~TreeModel()
{
    delete rootItem;
}

TreeItem* TreeModel::root()
{
    return rootItem;
}

void TreeModel::backup()
{
    rootItem->backup();
}

void TreeModel::revert()
{
    rootItem->revert();
}

void TreeModel::ssEmitValues()
{
    rootItem->ssEmitValues();
}

void TreeModel::splitSharedPrefixChildren()
{
    beginResetModel();
    rootItem->splitSharedPrefixChildren();
    endResetModel();
}

TreeItem* TreeModel::treeItemByType(int type)
{
    return rootItem->treeItemByType(type);
}

TreeItem* TreeModel::treeItemByTypeString(int type, QString text)
{
    return rootItem->treeItemByTypeString(type, text);
}

QVariant TreeModel::data()
{
    return rootItem->data(QStringLiteral("      "));
}

TreeItem* TreeModel::itemAt(const QModelIndex& index) const
{
    // The root is never exposed as an index of its own; every other index carries its node, set by
    // createIndex in index and parent.
    return index.isValid() ? static_cast<TreeItem*>(index.internalPointer()) : rootItem;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 exists, both for the index asked for and for its parent.
    if (column != 0 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    TreeItem* child = itemAt(parent)->child(row);
    // A row with no child gives an invalid index.
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeItem* parentItem = itemAt(index)->parent();
    // A top-level node has the root as parent, which views see as the invalid index.
    if (!parentItem || parentItem == rootItem)
        return QModelIndex();
    // The parent's position among its own siblings becomes the row of its index.
    return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return itemAt(parent)->childCount();
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return itemAt(index)->data(index.column());
}

QVariant TreeModel::headerData(int, Qt::Orientation orientation, int role) const
{
    // The header text is the root node's column 0.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return rootItem->data(0);
    return QVariant();
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void TreeModel::setupModelData(const QVariant& value, TreeItem* parent, QString&, QString)
{
    TreeBuilder::build(value, parent);
}

// Logs one line: maps and lists by their type only, without their contents; numbers and text with
// their value.
void TreeModel::showData(const QVariant& value, QString indent)
{
    const QByteArray indentText = indent.toLocal8Bit();
    const char* text = indentText.constData();
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        qDebug("%s:Map", text);
        break;
    case QMetaType::QVariantList:
        qDebug("%s:List", text);
        break;
    case QMetaType::Int:
    // Int and LongLong are both widened to long long for the %lld format.
    case QMetaType::LongLong:
        qDebug("%s:%lld", text, value.toLongLong());
        break;
    case QMetaType::ULongLong:
        qDebug("%s:%llu", text, value.toULongLong());
        break;
    case QMetaType::Double:
        qDebug("%s:%f", text, value.toDouble());
        break;
    case QMetaType::QString:
        qDebug("%s:\"%s\"", text, qPrintable(value.toString()));
        break;
    default:
        qDebug("%s:unknown type[%d]", text, value.typeId());
        break;
    }
}

// A null start searches from the root.
TreeItem* TreeModel::child(TreeItem* start, QString key)
{
    return (start ? start : rootItem)->child(key);
}

QList<TreeItem*>* TreeModel::childrenOf(TreeItem* start, QString key)
{
    return (start ? start : rootItem)->childrenOf(key);
}

QString* TreeModel::childStringOf(TreeItem* start, QString key)
{
    return (start ? start : rootItem)->childStringOf(key);
}
