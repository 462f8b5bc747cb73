#pragma once

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QToolButton>

// Drives front-panel widgets as a user does: a menu through its pop-up, a button through its tool button.
namespace PanelProbe {

// The log lines of the front-panel wiring, as opposed to those of other parts of the editor.
inline QStringList wiringLines(const QStringList& lines)
{
    static const QRegularExpression wiring(
        QStringLiteral("^(error .*: missing\\[|unable to connect |"
                       "could not find |connectLabelMenu: |"
                       "connectModlineMenues: |setupFrontPanelPresetConnections)"));
    return lines.filter(wiring);
}

// The entries of a library menu's pop-up, separators as "---".
inline QStringList menuEntries(QWidget* menu)
{
    QStringList entries;
    for (QAction* action : menu->findChild<QToolButton*>()->menu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return entries;
}

inline void choose(QWidget* menu, const QString& entry)
{
    for (QAction* action : menu->findChild<QToolButton*>()->menu()->actions()) {
        if (action->text() == entry)
            action->trigger();
    }
}

inline void click(QWidget* button)
{
    QTest::mouseClick(button->findChild<QToolButton*>(), Qt::LeftButton);
}

} // namespace PanelProbe
