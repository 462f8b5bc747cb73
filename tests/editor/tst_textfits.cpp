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

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionFrame>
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

// The room a line edit gives its text, as the edit lays it out when it paints: its contents less the
// style's frame, the text margins and the edit's own margin of 2 pixels on either side.
QRect lineEditTextRect(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).adjusted(2, 0, -2, 0);
}

// Whether `text` shown by `widget` fits the room the widget has for it; when it does not, a line that says
// where and by how much.
QString clipped(const QWidget* widget, const QString& text)
{
    QSize need;
    QSize room;
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        const QRect box = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        const QFontMetrics metrics = label->fontMetrics();
        need = label->wordWrap()
                   ? metrics.boundingRect(box, int(label->alignment()) | Qt::TextWordWrap, text).size()
                   : QSize(metrics.horizontalAdvance(text), metrics.height());
        room = box.size();
    } else if (auto* label = qobject_cast<const UxLabel*>(widget)) {
        // The text starts at textPos, with the top of its ascent there.
        const QFontMetrics metrics(label->fontRead(), label);
        need = QSize(metrics.horizontalAdvance(text), metrics.height());
        room = label->size() - QSize(label->textPosRead().x(), label->textPosRead().y());
    } else if (auto* field = qobject_cast<const UxNumEdit*>(widget)) {
        const QLineEdit* edit = field->findChild<QLineEdit*>();
        if (!edit)
            return pathOf(widget) + QStringLiteral(": no line edit");
        const QFontMetrics metrics = edit->fontMetrics();
        need = QSize(metrics.horizontalAdvance(text), metrics.height());
        room = lineEditTextRect(edit).size();
    } else {
        return QString();
    }
    if (need.width() <= room.width() && need.height() <= room.height())
        return QString();
    return QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
        .arg(pathOf(widget), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

QString shownText(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* label = qobject_cast<const UxLabel*>(widget))
        return label->textRead();
    if (auto* field = qobject_cast<const UxNumEdit*>(widget)) {
        const QLineEdit* edit = field->findChild<QLineEdit*>();
        return edit ? edit->text() : QString();
    }
    return QString();
}

// Every text below `root` that does not fit, as it stands now.
QStringList clippedTexts(const QWidget* root)
{
    QStringList problems;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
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
    void desktopFontKeepsItsSize_data();
    void desktopFontKeepsItsSize();

private:
    QWidget* window(const QString& name) const;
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
    QTest::addColumn<QString>("name");
    for (const char* name : {"front panel", "setlist window", "save dialog"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestTextFits::windowsAtStart()
{
    QFETCH(QString, name);
    const QStringList problems = clippedTexts(window(name));
    NONE_CLIPPED(problems);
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

TARSIN_EDITOR_TEST_MAIN(TestTextFits)
#include "tst_textfits.moc"
