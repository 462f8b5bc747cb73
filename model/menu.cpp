#include "menu.h"

#include <QStringList>

Menu& Menu::operator<<(const QString& row)
{
    // Split at every single blank and keep empty pieces, so that "1  " yields the label " ".
    QStringList pieces = row.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    bool isNumber = false;
    const int number = pieces.first().toInt(&isNumber, 10);
    if (isNumber) {
        pieces.removeFirst();
        const QString label = pieces.join(QLatin1Char(' '));
        labelNumbers.insert(label, number);
        labels.append(label);
    } else {
        labels.append(row);
    }
    return *this;
}

int Menu::mapIndexOf(QString label)
{
    return labelNumbers.value(label, 0);
}
