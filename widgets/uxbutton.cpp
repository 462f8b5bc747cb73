#include "uxbutton.h"

#include <QEvent>

#include <utility>

UxButton::UxButton(QWidget* parent) : UxToolsCommon(parent), toolButton(nullptr)
{
    toolButton.setParent(this);
    // No background, no frame and no menu arrow: the look comes from the layers. Without "border: none"
    // the default desktop style draws a dark frame over the button's pictures.
    toolButton.setStyleSheet("QToolButton {background-color: transparent; border: none;} "
                             "QToolButton::menu-indicator {image: none;}");
    configure();
    connectResizeCmd(parent, this);
    connectButton();
}

void UxButton::connectButton()
{
    connect(&toolButton, SIGNAL(pressed()), this, SLOT(kb_pressed()));
    connect(&toolButton, SIGNAL(released()), this, SLOT(kb_released()));
}

void UxButton::setSizeToParent(bool flag)
{
    sizeToParentFlag = flag;
    configure();
}

void UxButton::sizeWrite(QSize size)
{
    buttonSize = size;
    configure();
}

void UxButton::configure()
{
    if (sizeToParentFlag) {
        if (QWidget* parent = parentWidget()) {
            resize(parent->frameSize());
            toolButton.resize(parent->frameSize());
            move(0, 0);
        }
        return;
    }
    toolButton.resize(buttonSize);
    resize(buttonSize);
}

QMetaObject::Connection UxButton::connectButtonLayer(int n, const char* signal)
{
    if (n == 0)
        return {};
    QObject* ancestor = this;
    for (int i = 0; i < n && ancestor; ++i)
        ancestor = ancestor->parent();
    if (!ancestor)
        return {};
    // An ancestor that is no library widget lacks the slot; Qt's own warning then says so.
    return connect(this, signal, ancestor, SLOT(slotSetTransparent(bool)));
}

// A layer number names one ancestor: writing it again must neither stack up connections (one press
// would toggle the layer several times) nor keep driving an ancestor that is no longer the layer.
void UxButton::setReleaseLayer(int n)
{
    releaseLayerNumber = n;
    disconnect(releaseLayerConnection);
    releaseLayerConnection = connectButtonLayer(n, SIGNAL(sigSetTransparentRelease(bool)));
    emit sigSetTransparentRelease(true);
}

void UxButton::setPressLayer(int n)
{
    pressLayerNumber = n;
    disconnect(pressLayerConnection);
    pressLayerConnection = connectButtonLayer(n, SIGNAL(sigSetTransparentPress(bool)));
    emit sigSetTransparentPress(false);
}

void UxButton::emitPressed()
{
    down = true;
    emit sigPressed(index());
    emit sigSetTransparentPress(true);
    emit sigSetTransparentRelease(false);
}

void UxButton::emitReleased()
{
    down = false;
    emit sigReleased(index());
    emit sigSetTransparentRelease(true);
    emit sigSetTransparentPress(false);
}

void UxButton::kb_pressed()
{
    if (toggleFlag && down) {
        emitReleased();
        emit sigInt(0);
        return;
    }
    pressing = true;
    emitPressed();
    emit sigInt(1);
    pressing = false;
    if (std::exchange(releaseAfterPress, false))
        kb_released();
}

void UxButton::kb_released()
{
    if (toggleFlag)
        return;
    emitReleased();
    emit sigInt(0);
}

// Driven by a value node: never emits sigInt, so the value is not written back.
void UxButton::slotSetInt(int val)
{
    if (val != 0)
        emitPressed();
    else
        emitReleased();
}

void UxButton::geometryChanged() {}

// A modal window that opens while the mouse holds the button (often the one its press opened) blocks this
// window, and the window system's release then goes to a window that takes no input: the release never
// arrives. The press ends here instead, so the button comes back up and its listeners hear the release
// that pairs their press; a window opened by the press itself is released once the press is through, or
// the rest of the press would draw the button down again. A button held down by slotSetInt is not held by
// the mouse and stays down.
bool UxButton::event(QEvent* e)
{
    if (e->type() == QEvent::WindowBlocked && toolButton.isDown()) {
        toolButton.setDown(false);
        if (pressing)
            releaseAfterPress = true;
        else
            kb_released();
    }
    return UxToolsCommon::event(e);
}
