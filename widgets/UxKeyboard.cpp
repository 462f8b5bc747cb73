/*
 * Builds a row of piano keys as child widgets: each key is an outer region in the pressed colours,
 * holding an inner region in the normal colours, holding a button. Every property setter goes
 * through keysChanged, which marks the keys stale and resizes at once; the keys are rebuilt when
 * the keyboard is visible or when something needs them. Presses from the buttons arrive at
 * slotKeyPressed and slotKeyReleased and are forwarded. With the automatic key action, or through
 * slotPressKey and slotReleaseKey, the key's look is changed by signals that reach the inner and
 * outer regions of every key along with the key index.
 */
#include "UxKeyboard.h"

#include "uxbutton.h"
#include "uxregion.h"

UxKeyboard::UxKeyboard(QWidget* parent) : UxToolsCommon(parent)
{
    connectResizeCmd(parent, this);
    keysChanged();
}

bool UxKeyboard::isWhiteKey(int i)
{
    // Bits 0, 2, 4, 5, 7, 9 and 11 of an octave: C D E F G A B.
    const int semitone = ((i % 12) + 12) % 12;
    // Index 0 is a C. The double modulo also maps negative indexes into 0..11, so -1 becomes 11, a
    // white B.
    return (0xAB5 >> semitone) & 1;
}

void UxKeyboard::numKeysSet(int n)
{
    // No range check: a count below 1 gives an empty keyboard 2 pixels wide.
    m_numKeys = n;
    keysChanged();
}

void UxKeyboard::autoKeyActionWrite(bool on)
{
    m_autoKeyAction = on;
    keysChanged();
}

void UxKeyboard::sizeWriteWhite(const QSize& s)
{
    m_sizeWhite = s;
    keysChanged();
}

void UxKeyboard::colorWriteWhite(const QColor& c)
{
    m_colorWhite = c;
    keysChanged();
}

void UxKeyboard::colorWriteWhitePressed(const QColor& c)
{
    m_colorWhitePressed = c;
    keysChanged();
}

void UxKeyboard::borderColorWriteWhite(const QColor& c)
{
    m_borderColorWhite = c;
    keysChanged();
}

void UxKeyboard::borderColorWriteWhitePressed(const QColor& c)
{
    m_borderColorWhitePressed = c;
    keysChanged();
}

void UxKeyboard::setBorderWidthWhite(int w)
{
    m_borderWidthWhite = w;
    keysChanged();
}

void UxKeyboard::sizeWriteBlack(const QSize& s)
{
    m_sizeBlack = s;
    keysChanged();
}

void UxKeyboard::colorWriteBlack(const QColor& c)
{
    m_colorBlack = c;
    keysChanged();
}

void UxKeyboard::colorWriteBlackPressed(const QColor& c)
{
    m_colorBlackPressed = c;
    keysChanged();
}

void UxKeyboard::borderColorWriteBlack(const QColor& c)
{
    m_borderColorBlack = c;
    keysChanged();
}

void UxKeyboard::borderColorWriteBlackPressed(const QColor& c)
{
    m_borderColorBlackPressed = c;
    keysChanged();
}

void UxKeyboard::setBorderWidthBlack(int w)
{
    m_borderWidthBlack = w;
    keysChanged();
}

// A form sets several properties right after construction; building the keys for each of them would
// throw all but the last set away. A hidden keyboard only records that its keys are stale and builds them
// when anything looks at them (about to be shown, asked for its keys, told to show a key); its size follows
// at once.
void UxKeyboard::keysChanged()
{
    m_keysStale = true;
    // Resizing even while hidden gives the keyboard its final size before any key exists.
    resize(keyboardWidth(), m_sizeWhite.height());
    if (isVisible())
        configureKeyboard();
}

void UxKeyboard::ensureKeys() const
{
    // Lets const accessors build the keys on first use.
    if (m_keysStale)
        const_cast<UxKeyboard*>(this)->configureKeyboard();
}

const QList<UxRegion*>& UxKeyboard::keyRegions() const
{
    ensureKeys();
    return m_keyRegions;
}

int UxKeyboard::keyboardWidth() const
{
    // Neighbouring white keys overlap by 2 pixels and the last adds them back: 13 keys from C have
    // 8 white ones, so whites 30 wide give 8 × 28 + 2 = 226.
    if (m_numKeys < 1)
        return 2;
    int x = 0;
    for (int i = 0; i < m_numKeys; ++i)
        if (isWhiteKey(i))
            x += m_sizeWhite.width() - 2;
    return x + 2;
}

// Built before the keyboard turns visible, the keys are shown along with it.
void UxKeyboard::setVisible(bool visible)
{
    // Building before showing lets the new keys appear together with the keyboard.
    if (visible)
        ensureKeys();
    UxToolsCommon::setVisible(visible);
}

void UxKeyboard::configureKeyboard()
{
    // White keys are created before black ones; as later siblings the black keys are stacked above
    // the white ones they overlap.
    m_keysStale = false;
    destroyKeyboard();
    configByColor(1);
    configByColor(0);
}

void UxKeyboard::destroyKeyboard()
{
    // Deleting the outer region takes its inner region and button with it.
    qDeleteAll(m_keyRegions);
    // The list holds only outer regions.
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
            // x is the left edge of the next white key, so a black key is centred on that
            // boundary: whites 30 wide and blacks 18 put key 1 at 28 − 9 = 19.
            outer->move(isWhite ? x : x - m_sizeBlack.width() / 2, 0);
            button->setIndex(i);
            connectButtonLayer(outer);
        }
        if (isWhite)
            x += m_sizeWhite.width() - 2;
    }
    // Gives the same width as keyboardWidth.
    resize(x + 2, m_sizeWhite.height());
}

void UxKeyboard::makeKey(int i, UxRegion*& outer, UxRegion*& inner, UxButton*& button)
{
    const bool white = isWhiteKey(i);
    const QSize size = white ? m_sizeWhite : m_sizeBlack;

    // Outer, inner and button are each a child of the one before, all the same size, so the inner
    // region covers the outer one completely.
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

// Takes the outer region's first direct child region and that region's first direct child button;
// a missing part leaves that part and the ones after it null.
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
    // The keyboard's two transparency signals go to every key, so each emission reaches all inner
    // or all outer regions, carrying the index of the key meant.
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
    // Undoes exactly the four connections that connectButtonLayer makes.
    disconnect(key.button, SIGNAL(sigPressed(int)), this, SLOT(slotKeyPressed(int)));
    disconnect(key.button, SIGNAL(sigReleased(int)), this, SLOT(slotKeyReleased(int)));
    disconnect(this, SIGNAL(sigSetTransparentPressed(bool, int)), key.inner,
               SLOT(slotSetTransparentIndex(bool, int)));
    disconnect(this, SIGNAL(sigSetTransparentReleased(bool, int)), key.outer,
               SLOT(slotSetTransparentIndex(bool, int)));
}

void UxKeyboard::showPressed(int i)
{
    // Keys are built first, so the signals reach the current regions and not stale or absent ones.
    ensureKeys();
    emit sigSetTransparentPressed(true, i);
    emit sigSetTransparentReleased(false, i);
}

void UxKeyboard::showReleased(int i)
{
    ensureKeys();
    emit sigSetTransparentPressed(false, i);
    emit sigSetTransparentReleased(true, i);
}

void UxKeyboard::slotPressKey(int index)
{
    // An outside request is always shown, whatever the automatic key action is set to.
    showPressed(index);
}

void UxKeyboard::slotReleaseKey(int index)
{
    showReleased(index);
}

void UxKeyboard::slotKeyPressed(int index)
{
    // With the automatic action off, a press is only forwarded; showing it is left to a caller of
    // slotPressKey.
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
