#pragma once

#include <QList>
#include <QMap>
#include <QString>

// One vocabulary of a pop-up menu: the labels in the order they are shown (separator rows included) and
// the number the device uses for each label that has one.
class Menu
{
public:
    QList<QString> labels;
    QMap<QString, int> labelNumbers;

    // Adds one row made of a decimal number, a blank and the label ("2 +Velocity"). A row whose first
    // word is not a number ("---") is shown but gets no number.
    Menu& operator<<(const QString& row);

    // The number recorded for exactly this label (case and blanks count); 0 for anything else, since
    // every number in a table is 1 or more.
    int mapIndexOf(QString label);
};
