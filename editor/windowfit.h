#pragma once

#include <QObject>
#include <QSize>

#include <functional>

class QWidget;

// Keeps a window exactly the size of its contents, so that the user cannot resize it (a larger window would
// show a seam beyond the art, a smaller one cut it off). Where the screen's free area, less the window
// manager's frame, is smaller than that, the window takes the room there is and the scroll area that holds
// its contents shows the rest. The size is checked again whenever the window shows or moves, which is when
// the frame becomes known and when the window may have reached another screen.
class WindowFit : public QObject
{
public:
    // `contentsSize` gives the window's size when all of its contents show, without scroll bars.
    WindowFit(QWidget* window, std::function<QSize()> contentsSize);

    void apply();
    // The window's size for contents of `wanted` in a room of `room`, with `scrollBar` the thickness of a
    // scroll bar, which a scrolled direction takes from the other.
    static QSize fittedSize(QSize wanted, QSize room, int scrollBar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
    std::function<QSize()> contentsSize;
};
