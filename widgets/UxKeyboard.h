/*
 * Declares a piano keyboard widget for forms. Qt properties set the key count and whether key
 * action is automatic, and set a size, normal and pressed fill and border colours and a border
 * width for white and black keys separately. Presses and releases come in through slots that take
 * a key index and go out through signals carrying that index. The outer key regions are exposed in
 * a fixed order. Property values live in plain fields with inline getters, and a staleness flag
 * tracks whether the keys must be rebuilt.
 */
#pragma once

#include "uxtoolscommon.h"

#include <QColor>
#include <QList>
#include <QSize>

// Only pointers to these classes appear below, so forward declarations are enough and their
// headers stay out of every includer.
class UxButton;
class UxRegion;

// A piano keyboard built from library widgets: each key is an outer region in the pressed colours, an
// inner region in the normal colours on top of it, and a button on top of both. A key looks pressed
// while its inner region is transparent. Every property write rebuilds all keys, at once when the
// keyboard is shown and otherwise when the keys are next needed.
class TARSIN_WIDGETS_EXPORT UxKeyboard : public UxToolsCommon
{
    Q_OBJECT
    Q_PROPERTY(int numKeys READ numKeys WRITE numKeysSet)
    Q_PROPERTY(bool autoKeyAction READ autoKeyAction WRITE autoKeyActionWrite)
    Q_PROPERTY(QSize sizeWhite READ sizeReadWhite WRITE sizeWriteWhite)
    Q_PROPERTY(QColor colorWhite READ colorReadWhite WRITE colorWriteWhite)
    Q_PROPERTY(QColor colorWhitePressed READ colorReadWhitePressed WRITE colorWriteWhitePressed)
    Q_PROPERTY(QColor borderColorWhite READ borderColorReadWhite WRITE borderColorWriteWhite)
    Q_PROPERTY(
        QColor borderColorWhitePressed READ borderColorReadWhitePressed WRITE borderColorWriteWhitePressed)
    Q_PROPERTY(int borderWidthWhite READ borderWidthWhite WRITE setBorderWidthWhite)
    Q_PROPERTY(QSize sizeBlack READ sizeReadBlack WRITE sizeWriteBlack)
    Q_PROPERTY(QColor colorBlack READ colorReadBlack WRITE colorWriteBlack)
    Q_PROPERTY(QColor colorBlackPressed READ colorReadBlackPressed WRITE colorWriteBlackPressed)
    Q_PROPERTY(QColor borderColorBlack READ borderColorReadBlack WRITE borderColorWriteBlack)
    Q_PROPERTY(
        QColor borderColorBlackPressed READ borderColorReadBlackPressed WRITE borderColorWriteBlackPressed)
    Q_PROPERTY(int borderWidthBlack READ borderWidthBlack WRITE setBorderWidthBlack)

public:
    explicit UxKeyboard(QWidget* parent = nullptr);

    int numKeys() const { return m_numKeys; }
    void numKeysSet(int n);
    bool autoKeyAction() const { return m_autoKeyAction; }
    void autoKeyActionWrite(bool on);
    QSize sizeReadWhite() const { return m_sizeWhite; }
    void sizeWriteWhite(const QSize& s);
    QColor colorReadWhite() const { return m_colorWhite; }
    void colorWriteWhite(const QColor& c);
    QColor colorReadWhitePressed() const { return m_colorWhitePressed; }
    void colorWriteWhitePressed(const QColor& c);
    QColor borderColorReadWhite() const { return m_borderColorWhite; }
    void borderColorWriteWhite(const QColor& c);
    QColor borderColorReadWhitePressed() const { return m_borderColorWhitePressed; }
    void borderColorWriteWhitePressed(const QColor& c);
    int borderWidthWhite() const { return m_borderWidthWhite; }
    void setBorderWidthWhite(int w);
    QSize sizeReadBlack() const { return m_sizeBlack; }
    void sizeWriteBlack(const QSize& s);
    QColor colorReadBlack() const { return m_colorBlack; }
    void colorWriteBlack(const QColor& c);
    QColor colorReadBlackPressed() const { return m_colorBlackPressed; }
    void colorWriteBlackPressed(const QColor& c);
    QColor borderColorReadBlack() const { return m_borderColorBlack; }
    void borderColorWriteBlack(const QColor& c);
    QColor borderColorReadBlackPressed() const { return m_borderColorBlackPressed; }
    void borderColorWriteBlackPressed(const QColor& c);
    int borderWidthBlack() const { return m_borderWidthBlack; }
    void setBorderWidthBlack(int w);

    // The outer region of every key: the white keys from left to right, then the black keys.
    const QList<UxRegion*>& keyRegions() const;

    // Static, so whether a key counts as white depends on its index alone and not on any
    // keyboard's settings.
    static bool isWhiteKey(int i);

signals:
    // Both carry a transparency flag with a key index, and a transparent inner region is what
    // shows a key as pressed.
    void sigSetTransparentPressed(bool state, int index);
    void sigSetTransparentReleased(bool state, int index);
    void sigKeyPressed(int index);
    void sigKeyReleased(int index);

public slots:
    void slotKeyPressed(int index);
    void slotKeyReleased(int index);
    void slotPressKey(int index);
    void slotReleaseKey(int index);

public:
    // Overridden from QWidget so that becoming visible can trigger the deferred rebuild of the
    // keys.
    void setVisible(bool visible) override;

private:
    void keysChanged();
    void ensureKeys() const;
    int keyboardWidth() const;
    void configureKeyboard();
    void destroyKeyboard();
    void configByColor(int white);
    void makeKey(int i, UxRegion*& outer, UxRegion*& inner, UxButton*& button);
    void connectButtonLayer(QObject* outer);
    void disconnectButtonLayer(QObject* outer);
    void showPressed(int i);
    void showReleased(int i);

    // Twelve keys by default, with key action automatic.
    int m_numKeys = 12;
    bool m_autoKeyAction = true;
    // White keys default to 9 by 46 and black keys to 6 by 26, so black keys are narrower and a
    // little over half as tall.
    QSize m_sizeWhite{9, 46};
    // Colours are given by name: keys are white or black with black borders, and every pressed
    // colour defaults to grey.
    QColor m_colorWhite{"white"};
    QColor m_colorWhitePressed{"grey"};
    QColor m_borderColorWhite{"black"};
    QColor m_borderColorWhitePressed{"grey"};
    int m_borderWidthWhite = 1;
    QSize m_sizeBlack{6, 26};
    QColor m_colorBlack{"black"};
    QColor m_colorBlackPressed{"grey"};
    QColor m_borderColorBlack{"black"};
    QColor m_borderColorBlackPressed{"grey"};
    int m_borderWidthBlack = 1;
    QList<UxRegion*> m_keyRegions;
    // Starts true because no keys exist yet, so the first need or show builds them.
    bool m_keysStale = true;
};
