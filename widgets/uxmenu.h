#pragma once

#include "uxbutton.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QAction;
class QMenu;

// A button whose tool button pops up a menu at once. The entries are replaced wholesale from a list of
// strings (an entry beginning "---" is a separator); the chosen entry is reported as its text.
class TARSIN_WIDGETS_EXPORT UxMenu : public UxButton
{
    Q_OBJECT
    Q_PROPERTY(bool enable READ menuRead WRITE menuWrite)
    Q_PROPERTY(QFont menuFont READ menuFont WRITE setMenuFont)
    Q_PROPERTY(QColor menuColor READ menuColorRead WRITE menuColorWrite)
    Q_PROPERTY(QColor selectColor READ selectColor WRITE setSelectColor)

public:
    explicit UxMenu(QWidget* parent);
    ~UxMenu() override;

    bool menuRead() const { return enable; }
    void menuWrite(bool flag);
    QFont menuFont() const { return popupFont; }
    void setMenuFont(const QFont& value);
    QColor menuColorRead() const { return menuColor; }
    void menuColorWrite(const QColor& value);
    QColor selectColor() const { return selectionColor; }
    void setSelectColor(const QColor& value);

    void createDefaultMenu();
    void setOurMenu();

signals:
    void menuSelected(QString selection);

public slots:
    void menuSetList(QList<QString> list);
    void menuSetSelection(QString selection);
    void menuTriggered(QAction* action);

private:
    void passColoursToPopup();

    QColor menuColor{0xB8, 0xBB, 0xC0};
    QColor selectionColor{0xCF, 0xCF, 0xCF};
    QMenu* popupMenu = nullptr; // owned; has no Qt parent
    bool enable = false;
    QFont popupFont;
};
