#pragma once

#include "uxtoolscommon.h"

#include <QMetaObject>
#include <QSize>
#include <QToolButton>

// A clickable area without a look of its own: a transparent tool button takes the mouse, and the look comes
// from two library widgets above it in the tree (the press and release layers), which the button hides and
// shows through their slotSetTransparent(bool).
class TARSIN_WIDGETS_EXPORT UxButton : public UxToolsCommon
{
    Q_OBJECT
    Q_PROPERTY(bool sizeToParent READ sizeToParent WRITE setSizeToParent)
    Q_PROPERTY(QSize size READ sizeRead WRITE sizeWrite)
    Q_PROPERTY(int releaseLayer READ releaseLayer WRITE setReleaseLayer)
    Q_PROPERTY(int pressLayer READ pressLayer WRITE setPressLayer)
    Q_PROPERTY(bool toggle READ toggleRead WRITE setToggle)

public:
    explicit UxButton(QWidget* parent);

    bool sizeToParent() const { return sizeToParentFlag; }
    void setSizeToParent(bool flag);
    QSize sizeRead() const { return buttonSize; }
    void sizeWrite(QSize size);
    int releaseLayer() const { return releaseLayerNumber; }
    void setReleaseLayer(int n);
    int pressLayer() const { return pressLayerNumber; }
    void setPressLayer(int n);
    bool toggleRead() const { return toggleFlag; }
    void setToggle(bool flag) { toggleFlag = flag; }

    bool isDown() const { return down; }

    void configure();
    // Connects `signal` of this button to the n-th ancestor's slotSetTransparent(bool); returns the
    // connection (invalid when n is 0, the ancestor does not exist or has no such slot).
    QMetaObject::Connection connectButtonLayer(int n, const char* signal);
    void connectButton();

signals:
    void sigPressed(int index);
    void sigReleased(int index);
    void sigSetTransparentPress(bool flag);
    void sigSetTransparentRelease(bool flag);
    void sigInt(int val);

public slots:
    void kb_pressed();
    void kb_released();
    void slotSetInt(int val);
    void geometryChanged() override;

protected:
    bool event(QEvent* e) override;

    QToolButton toolButton;

private:
    void emitPressed();
    void emitReleased();

    bool sizeToParentFlag = false;
    bool toggleFlag = false;
    bool down = false;
    bool pressing = false;          // within the press sequence of the mouse
    bool releaseAfterPress = false; // the window was blocked within it
    QSize buttonSize{50, 20};
    int releaseLayerNumber = 0;
    int pressLayerNumber = 0;
    QMetaObject::Connection releaseLayerConnection;
    QMetaObject::Connection pressLayerConnection;
};
