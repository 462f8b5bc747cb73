#include "messageboxcopy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>

namespace {

// The box's parts between lines of dashes: the title, the text, the informative text, the buttons.
QString copyOf(const QMessageBox& box)
{
    const QString separator = QStringLiteral("---------------------------\n");
    QString text = separator + box.windowTitle() + QLatin1Char('\n') + separator + box.text() +
                   QLatin1Char('\n') + separator;
    if (!box.informativeText().isEmpty())
        text += box.informativeText() + QLatin1Char('\n') + separator;
    for (const QAbstractButton* button : box.buttons())
        text += button->text() + QStringLiteral("   ");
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
