#include "messageboxcopy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>

namespace {

// A label as it shows: "&Save" shows as Save, and "&&" as a single &.
QString withoutMnemonics(const QString& label)
{
    QString shown;
    shown.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == QLatin1Char('&')) {
            if (++i == label.size())
                break; // a lone & at the end shows nothing
        }
        shown += label.at(i);
    }
    return shown;
}

// The box's buttons in the order they show on the screen. The button box arranges them by their roles after
// the platform's custom, not in the order they were added, so they are read off the screen, row by row and
// left to right; a hidden one is not shown, so not copied.
QList<const QAbstractButton*> buttonsAsShown(const QMessageBox& box)
{
    QList<const QAbstractButton*> shown;
    for (const QAbstractButton* button : box.buttons()) {
        if (button->isVisibleTo(&box))
            shown << button;
    }
    const auto onScreen = [](const QAbstractButton* button) { return button->mapToGlobal(QPoint(0, 0)); };
    std::stable_sort(shown.begin(), shown.end(), [&](const QAbstractButton* a, const QAbstractButton* b) {
        const QPoint first = onScreen(a);
        const QPoint second = onScreen(b);
        return first.y() != second.y() ? first.y() < second.y() : first.x() < second.x();
    });
    return shown;
}

// The box's parts between lines of dashes: the title, the text, the informative text, the buttons.
QString copyOf(const QMessageBox& box)
{
    const QString separator = QStringLiteral("---------------------------\n");
    QString text = separator + box.windowTitle() + QLatin1Char('\n') + separator + box.text() +
                   QLatin1Char('\n') + separator;
    if (!box.informativeText().isEmpty())
        text += box.informativeText() + QLatin1Char('\n') + separator;
    for (const QAbstractButton* button : buttonsAsShown(box))
        text += withoutMnemonics(button->text()) + QStringLiteral("   ");
    return text + QLatin1Char('\n') + separator;
}

} // namespace

void MessageBoxCopy::install()
{
    qApp->installEventFilter(new MessageBoxCopy(qApp));
}

bool MessageBoxCopy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
        return false;
    // The key reaches the box's focused button first; the box is that widget's window.
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* box = widget ? qobject_cast<QMessageBox*>(widget->window()) : nullptr;
    if (!box)
        return false;
    QGuiApplication::clipboard()->setText(copyOf(*box));
    return true;
}
