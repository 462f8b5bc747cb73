#include "windowfit.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>

WindowFit::WindowFit(QWidget* window, std::function<QSize()> contentsSize)
    : QObject(window), window(window), contentsSize(std::move(contentsSize))
{
    window->installEventFilter(this);
}

QSize WindowFit::fittedSize(QSize wanted, QSize room, int scrollBar)
{
    // A scroll bar in one direction takes room from the other, which may then need one too.
    bool vertical = false;
    bool horizontal = false;
    for (int pass = 0; pass < 2; ++pass) {
        vertical = wanted.height() + (horizontal ? scrollBar : 0) > room.height();
        horizontal = wanted.width() + (vertical ? scrollBar : 0) > room.width();
    }
    const QSize withBars(wanted.width() + (vertical ? scrollBar : 0),
                         wanted.height() + (horizontal ? scrollBar : 0));
    return withBars.boundedTo(room);
}

void WindowFit::apply()
{
    const QSize wanted = contentsSize();
    if (wanted.isEmpty())
        return;
    QSize room = wanted;
    if (QScreen* screen = window->screen()) {
        // The frame is known once the window manager has framed the shown window; before, it counts as none.
        const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size() : QSize();
        room = screen->availableGeometry().size() - frame;
    }
    const int scrollBar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    const QSize size = fittedSize(wanted, room, scrollBar);
    if (window->minimumSize() != size || window->maximumSize() != size)
        window->setFixedSize(size);
}

bool WindowFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && (event->type() == QEvent::Show || event->type() == QEvent::Move))
        apply();
    return false;
}
