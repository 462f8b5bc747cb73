#ifndef TREEITEM_H
#define TREEITEM_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>

// One node of the preset tree. A JSON member becomes a node holding the member's key with the content
// below it; a scalar becomes a childless leaf holding the value. Widgets and the engine meet a setting at
// its value leaf; the leaf tracks whether it differs from its stored copy so that the scene holding it can
// report and revert unsaved changes.
//
// The tree owns its nodes through childList; the QObject parent is always null. Neither the constructor
// nor appendChild links both ways: whoever builds the tree sets parentItem and appends the child.
class TreeItem : public QObject
{
    Q_OBJECT

public:
    // Type tags assigned once after the document is read.
    enum Tag
    {
        TagPlain = 0,
        TagPad = 4,
        TagSlots = 5,
        TagSlot = 6,
        TagSceneName = 7
    };

    TreeItem(const QVariant& data, TreeItem* parent);
    TreeItem(QVariant&& data, TreeItem* parent);
    // Deep copy: value, backup, tag, counts and engine pointers are copied, signal connections are not.
    TreeItem(TreeItem* source, TreeItem* parent);
    ~TreeItem() override;

    void appendChild(TreeItem* child);
    TreeItem* child(int row);
    int childCount() const;
    int row() const;
    int columnCount() const;
    TreeItem* parent();
    QVariant data(int column) const;
    QString toString(bool& ok);
    // The value when it is a text, read in place; null for any other value.
    const QString* text() const
    {
        return itemValue->typeId() == QMetaType::QString ? static_cast<const QString*>(itemValue->constData())
                                                         : nullptr;
    }
    // Whether the value, as text, equals text; a number is converted only when it could read as text.
    bool valueReads(const QString& text) const;

    // Depth-first pre-order searches (the node itself first); null when nothing matches.
    TreeItem* treeItemByType(int type);
    TreeItem* treeItemByString(QString text);
    TreeItem* treeItemByStringChild(QString text);
    TreeItem* treeItemByTypeString(int type, QString text);
    TreeItem* child(QString text);

    QList<TreeItem*>* childrenOf(QString key);
    QString* childStringOf(QString key);
    void ssConnect();

    void ssEmitValue();
    void ssEmitValues();
    void dirtyCheck();
    void dirty(int pad, int on);
    void backup();
    // This node's share of backup(): its value becomes its stored copy; the children are left alone.
    void backupNode();
    void revert();

    void ssIdentify(QList<QVariant>& out);
    QStringList toStringList(QList<QVariant> values);

    // Turns flat "Group::Setting" keys into nested groups, then merges groups that appear twice below one
    // node. Only key nodes (nodes with children) are touched, so text values keep their text.
    void splitSharedPrefixChildren();

    // Export of the subtree in the shape the document is written in; indent only decorates the error log.
    QVariant data(QString indent) const;
    // One level of that export: the values of the leaf children, in order, and the keys with all the
    // children that are exported below them, in key order. A non-text key is logged and left out.
    struct ExportMember
    {
        QString key;
        QList<TreeItem*> children;
    };
    // A level rarely holds more than a few dozen entries: they stay off the heap.
    using ExportLeaves = QVarLengthArray<const QVariant*, 16>;
    using ExportMembers = QVarLengthArray<ExportMember, 32>;
    static void exportLevel(const QList<TreeItem*>& children, const QString& indent, ExportLeaves& leaves,
                            ExportMembers& members);
    QString showData(QString indent) const;
    static QString showData(QVariant value, QString indent);

    int itemType = 0;
    int padIndex = 0;
    int dirtyCount = 0;
    int* boundInt = nullptr;
    double* boundDouble = nullptr;
    int dirtyFlag = 0;
    QList<TreeItem*> childList;
    QVariant* itemValue = nullptr;
    TreeItem* parentItem = nullptr;
    QVariant backupValue;

signals:
    void sigValueString(QString);
    void sigStringList(QList<QString>);
    void sigSceneListMap(QMap<int, QString>);
    void sigValueInt(int);
    void sigValueDouble(double);
    void sigPadDirty(int, int);

public slots:
    void slotToggle();
    void slotSetText(QString);
    void slotSetInt(int);
    void slotSetDouble(double);

private:
    // Where itemValue points unless someone gives the node a value of its own allocation: one allocation
    // less per node, and a tree of some forty thousand nodes is built at every start.
    QVariant ownValue;

    void splitChildren();
    void mergeDuplicateGroups();
    bool hasRepeatedGroup() const;
    int settingIndex(const TreeItem* item) const;
    void emitSceneList();
    void replaceValue(const QVariant& value);
    static QVariant exportChildren(const QList<TreeItem*>& children, const QString& indent);
};

#endif // TREEITEM_H
