// Every text of the editor's windows fits the box its form draws for it, rendered as the editor renders the
// forms: the static titles, the menu labels with every choice their menus offer, the number fields with the
// ends of their ranges, the chord keys with every note name, and the dialogs in each of their states.
#include "editortestmain.h"
#include "firmwareupdatedialog.h"
#include "octavekey.h"
#include "sampleeditor.h"
#include "savedialog.h"
#include "setlistwindow.h"
#include "uxlabel.h"
#include "uxmenu.h"
#include "uxnumedit.h"
#include "uxregion.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <initializer_list>

namespace {

// The widget's object names from its window down, for the failure messages.
QString pathOf(const QWidget* widget)
{
    QStringList names;
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            names.prepend(w->objectName());
    }
    return names.join(QLatin1Char('/'));
}

// The widget whose text a test writes: a number field shows its text in the line edit inside it.
QWidget* textHolder(QWidget* widget)
{
    if (auto* field = qobject_cast<UxNumEdit*>(widget))
        return field->findChild<QLineEdit*>();
    return widget;
}

QString shownText(QWidget* widget)
{
    QWidget* holder = textHolder(widget);
    if (auto* label = qobject_cast<QLabel*>(holder))
        return label->text();
    if (auto* label = qobject_cast<UxLabel*>(holder))
        return label->textRead();
    if (auto* edit = qobject_cast<QLineEdit*>(holder))
        return edit->text();
    return QString();
}

void showText(QWidget* widget, const QString& text)
{
    QWidget* holder = textHolder(widget);
    if (auto* label = qobject_cast<QLabel*>(holder))
        label->setText(text);
    else if (auto* label = qobject_cast<UxLabel*>(holder))
        label->textWrite(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(holder))
        edit->setText(text);
}

// The widgets that show a text of their own; the line edit of a number field is its field's.
bool showsText(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget))
        return !qobject_cast<const UxEditBase*>(widget->parentWidget());
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const UxLabel*>(widget) ||
           qobject_cast<const UxNumEdit*>(widget);
}

QRect inWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// What a region shows inside its border: the border is drawn centred on the outline of the shape, which runs
// from borderWidth to the last column and row.
QRect regionInside(const UxRegion* region)
{
    const int width = region->borderWidth();
    const int outer = (3 * width + 1) / 2;
    const int inner = (width + 1) / 2 + 1;
    return inWindow(region).adjusted(outer, outer, -inner, -inner);
}

// The box a text must keep clear of: the widget's own rectangle, within the inside of the region that frames
// it.
QRect textBox(const QWidget* widget)
{
    QRect box = inWindow(widget);
    for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* region = qobject_cast<const UxRegion*>(w)) {
            box &= regionInside(region);
            break;
        }
    }
    return box;
}

QImage grabbed(QWidget* widget, const QRect& area = QRect(QPoint(0, 0), QSize(-1, -1)))
{
    return widget->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the widget itself paints, children included, on a plain ground of `ground`.
QImage painted(QWidget* widget, const QColor& ground, qreal ratio)
{
    QImage image(widget->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The bounding box of the pixels in which two pictures of one size differ; empty where they are alike.
QRect differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QRect(QPoint(0, 0), a.size());
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (lineA[x] != lineB[x])
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// A rectangle of the window's pixels, in device pixels when the screen scales.
QRectF devicePixels(const QRect& r, qreal ratio)
{
    return QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio);
}

QString describe(const QRectF& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether `text` shown by `widget` keeps clear of its box, measured on the pixels: the ink the text adds
// (the pixels that change when the text goes) lies inside the box less one pixel on every side, and all of
// the ink the widget paints shows in the window, covered by nothing. When it does not, a line that says
// where.
QString clipped(QWidget* widget, const QString& text)
{
    if (text.trimmed().isEmpty() || !widget->isVisibleTo(widget->window()))
        return QString();
    QWidget* window = widget->window();
    const QRect box = textBox(widget);
    const QRect area = (box | inWindow(widget)).adjusted(-4, -4, 4, 4) & window->rect();

    const QString previous = shownText(widget);
    showText(widget, text);
    const QImage seenWith = grabbed(window, area);
    const qreal ratio = seenWith.devicePixelRatio();
    // Two grounds, so that a text of either colour shows on one of them.
    const QImage ownWith[] = {painted(widget, Qt::magenta, ratio), painted(widget, Qt::green, ratio)};
    showText(widget, QString());
    const QImage seenWithout = grabbed(window, area);
    const QImage ownWithout[] = {painted(widget, Qt::magenta, ratio), painted(widget, Qt::green, ratio)};
    showText(widget, previous);

    const QRectF origin = devicePixels(area, ratio);
    const QRectF seen = QRectF(differing(seenWith, seenWithout)).translated(origin.topLeft());
    const QRectF own = QRectF(differing(ownWith[0], ownWithout[0]) | differing(ownWith[1], ownWithout[1]))
                           .translated(devicePixels(inWindow(widget), ratio).topLeft());
    const QRectF allowed = devicePixels(box.adjusted(1, 1, -1, -1), ratio);
    // Rendering at a fractional scale may place a picture a part of a device pixel off.
    const qreal slack = ratio == std::floor(ratio) ? 0.0 : 1.0;

    QString problem;
    if (!allowed.adjusted(-slack, -slack, slack, slack).contains(own))
        problem =
            QStringLiteral("ink %1 leaves the box %2 less one pixel").arg(describe(own), describe(allowed));
    else if (std::abs(seen.left() - own.left()) > slack || std::abs(seen.right() - own.right()) > slack ||
             std::abs(seen.top() - own.top()) > slack || std::abs(seen.bottom() - own.bottom()) > slack)
        problem = QStringLiteral("ink %1 shows only as %2").arg(describe(own), describe(seen));
    if (problem.isEmpty())
        return problem;
    return QStringLiteral("%1 \"%2\": %3").arg(pathOf(widget), text, problem);
}

// Every text below `root` that does not fit, as it stands now.
QList<QWidget*> textWidgets(const QWidget* root)
{
    QList<QWidget*> found;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (showsText(widget))
            found << widget;
    }
    return found;
}

QStringList clippedTexts(const QWidget* root)
{
    QStringList problems;
    for (QWidget* widget : textWidgets(root)) {
        const QString problem = clipped(widget, shownText(widget));
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

// The first of each name: the copies of a sub-form and the rows of the setlist window repeat their widgets.
template <typename T> QList<T*> distinctByName(const QWidget* root)
{
    QList<T*> found;
    QStringList names;
    for (T* widget : root->findChildren<T*>()) {
        if (names.contains(widget->objectName()))
            continue;
        names << widget->objectName();
        found << widget;
    }
    return found;
}

QList<QAction*> choices(const UxMenu* menu)
{
    const QToolButton* button = menu->findChild<QToolButton*>();
    QList<QAction*> actions;
    if (button && button->menu()) {
        for (QAction* action : button->menu()->actions()) {
            if (!action->isSeparator())
                actions << action;
        }
    }
    return actions;
}

// A mouse click on a library button, on the tool button that takes its clicks.
void click(QWidget* button)
{
    QVERIFY(button);
    auto* target = button->findChild<QToolButton*>();
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

template <typename T> T* topLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget))
            return found;
    }
    return nullptr;
}

} // namespace

// Fails with every clipped text, one a line.
#define NONE_CLIPPED(problems) QVERIFY2((problems).isEmpty(), qPrintable((problems).join(QLatin1Char('\n'))))

class TestTextFits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void windowsAtStart_data();
    void windowsAtStart();
    void everySampleScene_data();
    void everySampleScene();
    void everyMenuChoice_data();
    void everyMenuChoice();
    void numberFieldRanges_data();
    void numberFieldRanges();
    void everyNoteName();
    void firmwareDialogStates_data();
    void firmwareDialogStates();
    void saveDialogStates_data();
    void saveDialogStates();
    void panelKeepsItsColours_data();
    void panelKeepsItsColours();
    void desktopFontKeepsItsSize_data();
    void desktopFontKeepsItsSize();

    void saveDialogNameTakesTheDialogFont_data();
    void saveDialogNameTakesTheDialogFont();

private:
    QWidget* window(const QString& name) const;
    bool openFresh(const QString& name, QWidget*& shown, QWidget*& compared);
    // One row for each distinct widget of class T in the named windows.
    template <typename T> void addWidgetRows(std::initializer_list<const char*> windowNames) const;

    SampleEditor editor;
};

void TestTextFits::initTestCase()
{
    QVERIFY(editor.start());
    editor.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.window.get()));
    QVERIFY(topLevel<SetlistWindow>());
    QVERIFY(topLevel<SaveDialog>());
    // The setlist window as its button opens it, beside the main window.
    click(editor.window->frontPanelWidget()->findChild<QWidget*>(QStringLiteral("openButton")));
    QVERIFY(QTest::qWaitForWindowExposed(topLevel<SetlistWindow>()));
}

QWidget* TestTextFits::window(const QString& name) const
{
    if (name == QLatin1String("front panel"))
        return editor.window->frontPanelWidget();
    if (name == QLatin1String("setlist window"))
        return topLevel<SetlistWindow>();
    return topLevel<SaveDialog>();
}

void TestTextFits::windowsAtStart_data()
{
    QTest::addColumn<QString>("windowName");
    QTest::addColumn<int>("index");
    for (const char* name : {"front panel", "setlist window", "save dialog"}) {
        const QList<QWidget*> widgets = textWidgets(window(QLatin1String(name)));
        for (int i = 0; i < widgets.size(); ++i)
            QTest::addRow("%s %d %s", name, i, qPrintable(pathOf(widgets.at(i))))
                << QString::fromLatin1(name) << i;
    }
}

// Each text as the windows show it at start, the save dialog as its button opens it.
void TestTextFits::windowsAtStart()
{
    QFETCH(QString, windowName);
    QFETCH(int, index);
    QWidget* root = window(windowName);
    auto* dialog = qobject_cast<SaveDialog*>(root);
    if (dialog)
        click(editor.window->frontPanelWidget()->findChild<QWidget*>(QStringLiteral("saveButton")));
    QVERIFY(root->isVisible());
    QWidget* widget = textWidgets(root).value(index);
    QVERIFY(widget);
    const QString problem = clipped(widget, shownText(widget));
    if (dialog)
        click(dialog->findChild<QWidget*>(QStringLiteral("cancelButtonButton")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestTextFits::everySampleScene_data()
{
    QTest::addColumn<int>("index");
    auto* sceneMenu = editor.window->frontPanelWidget()->findChild<UxMenu*>(QStringLiteral("fpSceneMenu"));
    QVERIFY(sceneMenu);
    const QList<QAction*> scenes = choices(sceneMenu);
    QVERIFY(!scenes.isEmpty());
    for (int i = 0; i < scenes.size(); ++i)
        QTest::addRow("%s", qPrintable(scenes.at(i)->text())) << i;
}

// The values of each scene: the number fields (the fractional gain among them), the menu labels bound to
// the scene's settings and the chord keys' notes.
void TestTextFits::everySampleScene()
{
    QFETCH(int, index);
    auto* sceneMenu = editor.window->frontPanelWidget()->findChild<UxMenu*>(QStringLiteral("fpSceneMenu"));
    QVERIFY(sceneMenu);
    choices(sceneMenu).at(index)->trigger();
    const QStringList problems = clippedTexts(editor.window->frontPanelWidget());
    NONE_CLIPPED(problems);
}

template <typename T> void TestTextFits::addWidgetRows(std::initializer_list<const char*> windowNames) const
{
    QTest::addColumn<QString>("windowName");
    QTest::addColumn<QString>("widgetName");
    for (const char* name : windowNames) {
        for (T* widget : distinctByName<T>(window(QLatin1String(name))))
            QTest::addRow("%s/%s", name, qPrintable(widget->objectName()))
                << QString::fromLatin1(name) << widget->objectName();
    }
}

void TestTextFits::everyMenuChoice_data()
{
    addWidgetRows<UxMenu>({"front panel", "setlist window"});
}

// A menu shows its choice in the label it covers, whatever the user picks.
void TestTextFits::everyMenuChoice()
{
    QFETCH(QString, windowName);
    QFETCH(QString, widgetName);
    auto* menu = window(windowName)->findChild<UxMenu*>(widgetName);
    QVERIFY(menu);
    QWidget* label = menu->parentWidget();
    QVERIFY(qobject_cast<UxLabel*>(label));
    QStringList problems;
    for (QAction* action : choices(menu)) {
        action->trigger();
        const QString problem = clipped(label, shownText(label));
        if (!problem.isEmpty() && !problems.contains(problem))
            problems << problem;
    }
    NONE_CLIPPED(problems);
}

void TestTextFits::numberFieldRanges_data()
{
    addWidgetRows<UxNumEdit>({"front panel", "setlist window", "save dialog"});
}

// The widest values a field takes are the ends of its range: the longest numbers, the minus sign.
void TestTextFits::numberFieldRanges()
{
    QFETCH(QString, windowName);
    QFETCH(QString, widgetName);
    auto* field = window(windowName)->findChild<UxNumEdit*>(widgetName);
    QVERIFY(field);
    QStringList problems;
    for (double end : {field->rangeLow(), field->rangeHigh()}) {
        // As the field writes its value: whole numbers, or with a point in the fractional mode.
        const QString text = field->floatEnable() ? QString::number(end, 'g', 10) + QLatin1Char('.')
                                                  : QString::number(static_cast<int>(std::trunc(end)));
        const QString problem = clipped(field, text);
        if (!problem.isEmpty())
            problems << problem;
    }
    NONE_CLIPPED(problems);
}

// A chord key names each of its notes in its own slot; all 128 notes, the sharps and the lowest octave's
// minus sign included, fit the slot.
void TestTextFits::everyNoteName()
{
    QWidget* keyForm = editor.window->frontPanelWidget()->findChild<QWidget*>(QStringLiteral("key_0"));
    QVERIFY(keyForm);
    OctaveKey key(keyForm, 0);
    void (OctaveKey::*const setters[])(int) = {&OctaveKey::slotKeyNote1, &OctaveKey::slotKeyNote2,
                                               &OctaveKey::slotKeyNote3, &OctaveKey::slotKeyNote4,
                                               &OctaveKey::slotKeyNote5};
    QStringList problems;
    for (int note = 0; note <= 127; ++note) {
        for (auto setNote : setters)
            (key.*setNote)(note);
        problems << clippedTexts(keyForm);
    }
    problems.removeDuplicates();
    NONE_CLIPPED(problems);
}

void TestTextFits::firmwareDialogStates_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("update needed") << int(FirmwareUpdateDialog::UpdateNeeded);
    QTest::newRow("updating") << int(FirmwareUpdateDialog::Updating);
    QTest::newRow("nothing sent") << int(FirmwareUpdateDialog::NothingSent);
    QTest::newRow("not confirmed") << int(FirmwareUpdateDialog::NotConfirmed);
    QTest::newRow("updated") << int(FirmwareUpdateDialog::Updated);
}

// Each state has a title and a text of its own, in the same two labels.
void TestTextFits::firmwareDialogStates()
{
    QFETCH(int, state);
    FirmwareUpdateDialog dialog;
    dialog.setupWindowForm(nullptr);
    dialog.setupWindowConnections(nullptr);
    // The updater's answer to an update request: whether the image went out.
    bool sent = state != FirmwareUpdateDialog::NothingSent;
    connect(&dialog, &FirmwareUpdateDialog::sigUpdateFirmware, &dialog,
            [&] { dialog.slotFirmwareSent(sent); });

    dialog.slotFirmwareOld();
    if (state != FirmwareUpdateDialog::UpdateNeeded)
        dialog.slotUpdateHit();
    if (state == FirmwareUpdateDialog::NotConfirmed)
        dialog.slotUpdateNotConfirmed();
    if (state == FirmwareUpdateDialog::Updated)
        dialog.slotFirmwareGood();
    QCOMPARE(int(dialog.state()), state);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList problems = clippedTexts(&dialog);
    NONE_CLIPPED(problems);
}

void TestTextFits::saveDialogStates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("location");
    QTest::newRow("opened") << QString() << -2;
    QTest::newRow("no name") << QString() << -1;
    QTest::newRow("location out of range") << QStringLiteral("Name") << SaveDialog::kHighestSlot + 1;
}

// Opened from the front panel's save button; the refusals show below the buttons.
void TestTextFits::saveDialogStates()
{
    QFETCH(QString, name);
    QFETCH(int, location);
    auto* dialog = topLevel<SaveDialog>();
    QVERIFY(dialog);
    click(editor.window->frontPanelWidget()->findChild<QWidget*>(QStringLiteral("saveButton")));
    QVERIFY(dialog->isVisible());
    if (location != -2) {
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("sceneNameLineEdit"));
        QVERIFY(nameField);
        nameField->selectAll();
        QTest::keyClick(nameField, Qt::Key_Delete);
        QTest::keyClicks(nameField, name);
        if (location >= 0) {
            auto* slotBox = dialog->findChild<UxNumEdit*>(QStringLiteral("sceneLocationNumEdit"));
            QVERIFY(slotBox);
            slotBox->slotSetInt(location);
        }
        click(dialog->findChild<QWidget*>(QStringLiteral("saveButtonButton")));
        auto* problem = dialog->findChild<QLabel*>(QStringLiteral("saveProblemLabel"));
        QVERIFY(problem);
        QVERIFY(!problem->text().isEmpty());
    }
    const QStringList problems = clippedTexts(dialog);
    click(dialog->findChild<QWidget*>(QStringLiteral("cancelButtonButton")));
    NONE_CLIPPED(problems);
}

void TestTextFits::desktopFontKeepsItsSize_data()
{
    QTest::addColumn<QFont>("desktopFont");
    QFont points(QStringLiteral("DejaVu Sans"));
    points.setPointSizeF(9);
    QTest::newRow("9 points") << points;
    points.setPointSizeF(10.5);
    QTest::newRow("10.5 points") << points;
    QFont pixels(QStringLiteral("DejaVu Sans"));
    pixels.setPixelSize(13);
    QTest::newRow("13 pixels") << pixels;
}

// The texts no form lays out (the menu bar, message boxes) take the desktop's font as the desktop gives it,
// at the desktop's resolution.
void TestTextFits::desktopFontKeepsItsSize()
{
    QFETCH(QFont, desktopFont);
    const QFont previous = QApplication::font();
    const auto restore = qScopeGuard([&previous] { QApplication::setFont(previous); });
    QApplication::setFont(desktopFont);
    // The application hands its font on to the widgets through posted events.
    const QMenuBar* bar = editor.window->menuBar();
    QTRY_VERIFY(bar->font().family() == desktopFont.family() &&
                QFontInfo(bar->font()).pixelSize() == QFontInfo(desktopFont).pixelSize());
}

void TestTextFits::panelKeepsItsColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("front panel") << QStringLiteral("front panel") << QStringLiteral("panel");
    QTest::newRow("setlist window") << QStringLiteral("setlist window") << QStringLiteral("setlist");
    QTest::newRow("save dialog") << QStringLiteral("save dialog") << QStringLiteral("save-dialog");
    QTest::newRow("scene menu pop-up") << QStringLiteral("scene menu") << QStringLiteral("scene-menu");
}

// A desktop with a dark theme and light text: the panel, its windows and its pop-ups keep the colours of
// their forms and art, pixel for pixel; the menu bar takes the desktop's.
// One of the editor's windows, freshly started and opened as a user opens it; the picture that is compared
// (the panel without the menu bar) and the one kept as a screenshot.
bool TestTextFits::openFresh(const QString& name, QWidget*& shown, QWidget*& compared)
{
    if (!editor.start())
        return false;
    editor.window->show();
    if (!QTest::qWaitForWindowExposed(editor.window.get()))
        return false;
    QWidget* panel = editor.window->frontPanelWidget();
    if (name == QLatin1String("front panel")) {
        shown = editor.window.get();
        compared = panel;
    } else if (name == QLatin1String("scene menu")) {
        auto* menu = panel->findChild<UxMenu*>(QStringLiteral("fpSceneMenu"));
        QMenu* popup = menu ? menu->findChild<QToolButton*>()->menu() : nullptr;
        if (!popup)
            return false;
        popup->popup(menu->mapToGlobal(QPoint(0, menu->height())));
        if (!QTest::qWaitForWindowExposed(popup))
            return false;
        shown = compared = popup;
    } else {
        const char* button = name == QLatin1String("save dialog") ? "saveButton" : "openButton";
        auto* target = panel->findChild<QWidget*>(QLatin1String(button))->findChild<QToolButton*>();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        shown = compared = window(name);
    }
    if (!shown->isVisible())
        return false;
    // Each picture of an active window: a window that turns active between them changes its focus frames.
    if (shown->isWindow() && !qobject_cast<QMenu*>(shown)) {
        shown->activateWindow();
        if (!QTest::qWaitForWindowActive(shown))
            return false;
    }
    QCoreApplication::processEvents();
    return true;
}

// A desktop with a dark theme and light text: the editor started there shows its panel, its windows and
// its pop-ups in the colours of their forms and art, pixel for pixel as on a light desktop; the menu bar
// takes the desktop's colours.
void TestTextFits::panelKeepsItsColours()
{
    QFETCH(QString, name);
    QFETCH(QString, screenshot);
    // The runs at other desktop scales keep their screenshots apart.
    const QString scale = qEnvironmentVariable("TARSIN_SCALE_NAME");
    if (!scale.isEmpty() && scale != QLatin1String("scale1"))
        screenshot += QLatin1Char('-') + scale;
    const QString folder = qEnvironmentVariable("TARSIN_SCREENSHOT_DIR");
    const int flashTime = QApplication::cursorFlashTime();
    const QPalette previous = QApplication::palette();
    // Afterwards the other tests find the editor as they left it: started on the light desktop.
    const auto restore = qScopeGuard([&] {
        QApplication::setCursorFlashTime(flashTime);
        QApplication::setPalette(previous);
        if (editor.start())
            editor.window->show();
    });
    // A text cursor that does not blink between the pictures.
    QApplication::setCursorFlashTime(0);

    QWidget* shown = nullptr;
    QWidget* compared = nullptr;
    QVERIFY(openFresh(name, shown, compared));
    QVERIFY(folder.isEmpty() || shown->grab().save(folder + QLatin1Char('/') + screenshot + "-light.png"));
    const QImage light = grabbed(compared);
    shown->hide();

    QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
    const QColor lightText(232, 232, 232);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        dark.setColor(role, lightText);
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    QVERIFY(openFresh(name, shown, compared));
    const QImage darkImage = grabbed(compared);
    QVERIFY(folder.isEmpty() || shown->grab().save(folder + QLatin1Char('/') + screenshot + "-dark.png"));
    shown->hide();

    if (name == QLatin1String("front panel"))
        QCOMPARE(editor.window->menuBar()->palette().color(QPalette::ButtonText), lightText);
    const QRect changed = differing(light, darkImage);
    QVERIFY2(changed.isEmpty(),
             qPrintable(QStringLiteral("the dark desktop changes %1").arg(describe(changed))));
}

void TestTextFits::saveDialogNameTakesTheDialogFont_data()
{
    QTest::addColumn<QFont>("desktopFont");
    QTest::addColumn<QString>("screenshot");
    for (const qreal points : {9.0, 12.0}) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(points);
        QTest::addRow("%g points", points) << font << QStringLiteral("save-dialog-name-%1pt").arg(points);
    }
}

// The save dialog's name field, which its form gives no font, shows a typed name in the dialog's own font
// (that of the title beside it), whatever the desktop's font: the name fits the field's box.
void TestTextFits::saveDialogNameTakesTheDialogFont()
{
    QFETCH(QFont, desktopFont);
    QFETCH(QString, screenshot);
    const QString scale = qEnvironmentVariable("TARSIN_SCALE_NAME");
    if (!scale.isEmpty() && scale != QLatin1String("scale1"))
        screenshot += QLatin1Char('-') + scale;
    const QFont previous = QApplication::font();
    const auto restore = qScopeGuard([&] {
        QApplication::setFont(previous);
        if (editor.start())
            editor.window->show();
    });
    // An editor started on a desktop of that font.
    QApplication::setFont(desktopFont);
    QVERIFY(editor.start());
    editor.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.window.get()));
    auto* dialog = topLevel<SaveDialog>();
    QVERIFY(dialog);
    click(editor.window->frontPanelWidget()->findChild<QWidget*>(QStringLiteral("saveButton")));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("sceneNameLineEdit"));
    const auto* title = dialog->findChild<QLabel*>(QStringLiteral("sceneNameLabel"));
    QVERIFY(nameField && title);

    // The proposed name is selected: typing replaces it. Capitals and descenders take the whole height.
    QTest::keyClicks(nameField, QStringLiteral("Deep Jig Pad"));
    QCOMPARE(nameField->text(), QStringLiteral("Deep Jig Pad"));
    const QString folder = qEnvironmentVariable("TARSIN_SCREENSHOT_DIR");
    QVERIFY(folder.isEmpty() || dialog->grab().save(folder + QLatin1Char('/') + screenshot + ".png"));
    const QFont shown = nameField->font();
    const QString problem = clipped(nameField, nameField->text());
    const QRect line = nameField->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    click(dialog->findChild<QWidget*>(QStringLiteral("cancelButtonButton")));

    QCOMPARE(shown.family(), title->font().family());
    QCOMPARE(QFontInfo(shown).pixelSize(), QFontInfo(title->font()).pixelSize());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The line of text, as tall as the font, lies within the field.
    QVERIFY2(nameField->rect().contains(line),
             qPrintable(
                 QStringLiteral("line %1 in the field %2").arg(describe(line), describe(nameField->rect()))));
}

TARSIN_EDITOR_TEST_MAIN(TestTextFits)
#include "tst_textfits.moc"
