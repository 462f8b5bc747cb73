// Preloaded into the form editor by designerloads.sh: once the editor's widget box is filled, prints the
// widgets of the "UxTools" group as "offered <class>" lines and ends the editor. A box that never shows
// the group within the time limit prints "no UxTools group" instead.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtDesigner/QDesignerWidgetBoxInterface>

#include <cstdio>
#include <unistd.h>

namespace {

bool reportGroup()
{
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) {
        auto* box = qobject_cast<QDesignerWidgetBoxInterface*>(w);
        if (!box)
            continue;
        for (int c = 0; c < box->categoryCount(); ++c) {
            const QDesignerWidgetBoxInterface::Category category = box->category(c);
            if (category.name() != QLatin1String("UxTools") || category.widgetCount() == 0)
                continue;
            for (int i = 0; i < category.widgetCount(); ++i)
                std::printf("offered %s\n", qPrintable(category.widget(i).name()));
            return true;
        }
    }
    return false;
}

void startProbe()
{
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [clock] {
        const bool found = reportGroup();
        if (!found && clock->elapsed() < 60000)
            return;
        if (!found)
            std::printf("no UxTools group\n");
        std::fflush(stdout);
        // Nothing of the editor's state matters to the check; leave at once.
        ::_exit(found ? 0 : 3);
    });
    timer->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
