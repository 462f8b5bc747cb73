#include "UxKeyboard.h"

#include "uxbutton.h"
#include "uxregion.h"

UxKeyboard::UxKeyboard(QWidget* parent) : UxToolsCommon(parent)
{
    connectResizeCmd(parent, this);
    configureKeyboard();
}

bool UxKeyboard::isWhiteKey(int i)
{
    // Bits 0, 2, 4, 5, 7, 9 and 11 of an octave: C D E F G A B.
    const int semitone = ((i % 12) + 12) % 12;
    return (0xAB5 >> semitone) & 1;
}

void UxKeyboard::numKeysSet(int n)
{
    m_numKeys = n;
    configureKeyboard();
}

void UxKeyboard::autoKeyActionWrite(bool on)
{
    m_autoKeyAction = on;
    configureKeyboard();
}

void UxKeyboard::sizeWriteWhite(const QSize& s)
{
    m_sizeWhite = s;
    configureKeyboard();
}

void UxKeyboard::colorWriteWhite(const QColor& c)
{
    m_colorWhite = c;
    configureKeyboard();
}

void UxKeyboard::colorWriteWhitePressed(const QColor& c)
{
    m_colorWhitePressed = c;
    configureKeyboard();
}

void UxKeyboard::borderColorWriteWhite(const QColor& c)
{
    m_borderColorWhite = c;
    configureKeyboard();
}

void UxKeyboard::borderColorWriteWhitePressed(const QColor& c)
{
    m_borderColorWhitePressed = c;
    configureKeyboard();
}

void UxKeyboard::setBorderWidthWhite(int w)
{
    m_borderWidthWhite = w;
    configureKeyboard();
}

void UxKeyboard::sizeWriteBlack(const QSize& s)
{
    m_sizeBlack = s;
    configureKeyboard();
}

void UxKeyboard::colorWriteBlack(const QColor& c)
{
    m_colorBlack = c;
    configureKeyboard();
}

void UxKeyboard::colorWriteBlackPressed(const QColor& c)
{
    m_colorBlackPressed = c;
    configureKeyboard();
}

void UxKeyboard::borderColorWriteBlack(const QColor& c)
{
    m_borderColorBlack = c;
    configureKeyboard();
}

void UxKeyboard::borderColorWriteBlackPressed(const QColor& c)
{
    m_borderColorBlackPressed = c;
    configureKeyboard();
}

void UxKeyboard::setBorderWidthBlack(int w)
{
    m_borderWidthBlack = w;
    configureKeyboard();
}

void UxKeyboard::configureKeyboard()
{
    destroyKeyboard();
    configByColor(1);
    configByColor(0);
}

void UxKeyboard::destroyKeyboard()
{
    // Deleting the outer region takes its inner region and button with it.
    qDeleteAll(m_keyRegions);
    m_keyRegions.clear();
}

void UxKeyboard::configByColor(int white)
{
    if (m_numKeys < 1) {
        resize(2, m_sizeWhite.height());
        return;
    }
    int x = 0;
    for (int i = 0; i < m_numKeys; ++i) {
        const bool isWhite = isWhiteKey(i);
        if (isWhite == (white != 0)) {
            UxRegion* outer = nullptr;
            UxRegion* inner = nullptr;
            UxButton* button = nullptr;
            makeKey(i, outer, inner, button);
            outer->move(isWhite ? x : x - m_sizeBlack.width() / 2, 0);
            button->setIndex(i);
            connectButtonLayer(outer);
        }
        if (isWhite)
            x += m_sizeWhite.width() - 2;
    }
    resize(x + 2, m_sizeWhite.height());
}

void UxKeyboard::makeKey(int i, UxRegion*& outer, UxRegion*& inner, UxButton*& button)
{
    const bool white = isWhiteKey(i);
    const QSize size = white ? m_sizeWhite : m_sizeBlack;

    outer = new UxRegion(this);
    outer->setBorderWidth(1);
    outer->enabledWrite(true);
    outer->setIndex(i);
    inner = new UxRegion(outer);
    inner->setBorderWidth(1);
    inner->enabledWrite(true);
    inner->setIndex(i);
    button = new UxButton(inner);
    m_keyRegions.append(outer);

    outer->sizeWrite(size);
    inner->sizeWrite(size);
    outer->colorWrite(white ? m_colorWhitePressed : m_colorBlackPressed);
    inner->colorWrite(white ? m_colorWhite : m_colorBlack);
    outer->borderColorWrite(white ? m_borderColorWhitePressed : m_borderColorBlackPressed);
    inner->borderColorWrite(white ? m_borderColorWhite : m_borderColorBlack);
    button->sizeWrite(size);
}

namespace {

// The parts of one key below its outer region, looked up by class: a key whose parts are not the library's
// widgets is left unwired.
struct KeyParts
{
    UxRegion* outer = nullptr;
    UxRegion* inner = nullptr;
    UxButton* button = nullptr;
};

KeyParts keyPartsOf(QObject* outer)
{
    KeyParts parts;
    parts.outer = qobject_cast<UxRegion*>(outer);
    if (parts.outer)
        parts.inner = parts.outer->findChild<UxRegion*>(QString(), Qt::FindDirectChildrenOnly);
    if (parts.inner)
        parts.button = parts.inner->findChild<UxButton*>(QString(), Qt::FindDirectChildrenOnly);
    return parts;
}

} // namespace

void UxKeyboard::connectButtonLayer(QObject* outer)
{
    const KeyParts key = keyPartsOf(outer);
    if (!key.button)
        return;
    connect(key.button, SIGNAL(sigPressed(int)), this, SLOT(slotKeyPressed(int)));
    connect(key.button, SIGNAL(sigReleased(int)), this, SLOT(slotKeyReleased(int)));
    connect(this, SIGNAL(sigSetTransparentPressed(bool, int)), key.inner,
            SLOT(slotSetTransparentIndex(bool, int)));
    connect(this, SIGNAL(sigSetTransparentReleased(bool, int)), key.outer,
            SLOT(slotSetTransparentIndex(bool, int)));
}

void UxKeyboard::disconnectButtonLayer(QObject* outer)
{
    const KeyParts key = keyPartsOf(outer);
    if (!key.button)
        return;
    disconnect(key.button, SIGNAL(sigPressed(int)), this, SLOT(slotKeyPressed(int)));
    disconnect(key.button, SIGNAL(sigReleased(int)), this, SLOT(slotKeyReleased(int)));
    disconnect(this, SIGNAL(sigSetTransparentPressed(bool, int)), key.inner,
               SLOT(slotSetTransparentIndex(bool, int)));
    disconnect(this, SIGNAL(sigSetTransparentReleased(bool, int)), key.outer,
               SLOT(slotSetTransparentIndex(bool, int)));
}

void UxKeyboard::showPressed(int i)
{
    emit sigSetTransparentPressed(true, i);
    emit sigSetTransparentReleased(false, i);
}

void UxKeyboard::showReleased(int i)
{
    emit sigSetTransparentPressed(false, i);
    emit sigSetTransparentReleased(true, i);
}

void UxKeyboard::slotPressKey(int index)
{
    showPressed(index);
}

void UxKeyboard::slotReleaseKey(int index)
{
    showReleased(index);
}

void UxKeyboard::slotKeyPressed(int index)
{
    if (m_autoKeyAction)
        showPressed(index);
    emit sigKeyPressed(index);
}

void UxKeyboard::slotKeyReleased(int index)
{
    if (m_autoKeyAction)
        showReleased(index);
    emit sigKeyReleased(index);
}
