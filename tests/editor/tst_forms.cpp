// The embedded forms as the code sees them: every name that the editor looks up is found from the widget it
// starts its search at, with the class the code expects, and the nested forms have the sizes the front
// panel's layout is drawn for.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QUiLoader>

#include <map>
#include <memory>

namespace {

// The five forms that initTestCase loads whole. Each name is also the key under which start()
// returns the loaded root, so a row whose "from" is one of these names searches that form directly
// rather than searching below the front panel.
const char* const kTopLevelForms[] = {"frontPanel", "incDecMenu", "saveDialog", "firmwareUpdateDialog",
                                      "setlistWindow"};

// Pairs a child's object name with the exact class name its metaObject must report. Plain C
// strings let the name tables below be static arrays.
struct Lookup
{
    const char* name;
    const char* className;
};

} // namespace

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesAreFound_data();
    void namesAreFound();
    void repeatedNamesFromThePanelFindTheFirstHolder();
    void boldTextsAreBold_data();
    void boldTextsAreBold();

private:
    // The widget a look-up starts at: a top-level form's root, or a holder found below the front panel.
    QWidget* start(const QString& where) const;

    // Owns each loaded root, keyed by its form name. Destroying a root deletes its whole widget
    // tree with it, so every pointer found by a look-up lives only as long as this map.
    std::map<QString, std::unique_ptr<QWidget>> forms;
};

// A failing check here stops the run before any test function executes. Each check carries the
// form name as its message, so the failure names the form that would not open or load.
void TestForms::initTestCase()
{
    // The form loader finds the widget classes where the editor finds them.
    QCoreApplication::addLibraryPath(QDir::cleanPath(QStringLiteral(TARSIN_BIN_DIR "/../Plugins")));
    for (const char* name : kTopLevelForms) {
        // The path is built from the name, e.g. "frontPanel" gives
        // ":/resources/uiforms/frontPanel.ui" inside the Qt resource system.
        QFile file(QStringLiteral(":/resources/uiforms/%1.ui").arg(QLatin1String(name)));
        QVERIFY2(file.open(QIODevice::ReadOnly), name);
        QUiLoader loader;
        // With no parent given, the loaded root is top-level and owned by this unique_ptr. A null
        // result means the file could not be built.
        std::unique_ptr<QWidget> form(loader.load(&file));
        QVERIFY2(form, name);
        forms[QLatin1String(name)] = std::move(form);
    }
}

// Top-level names win first. Any other name is searched recursively below the front panel, and the
// first widget with that object name is returned. If none matches, the result is null, which
// callers verify.
QWidget* TestForms::start(const QString& where) const
{
    const auto form = forms.find(where);
    if (form != forms.end())
        return form->second.get();
    return forms.at(QStringLiteral("frontPanel"))->findChild<QWidget*>(where);
}

void TestForms::namesAreFound_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className"); // empty: no widget of that name may be found
    QTest::addColumn<QSize>("size");        // checked when valid

    // Each row is tagged "from/name", e.g. "modline_3/gainNumEdit". The default QSize() is
    // invalid, so rows added without a size skip the geometry check.
    auto add = [](const QString& from, const QString& name, const char* className, QSize size = QSize()) {
        QTest::addRow("%s/%s", qPrintable(from), qPrintable(name))
            << from << name << QString::fromLatin1(className) << size;
    };
    const QString panel = QStringLiteral("frontPanel");

    // These rows start at the front panel root. Each class name is compared exactly, character for
    // character, with what the found widget's metaObject reports.
    static const Lookup panelNames[] = {
        {"knobGlobSensitivity", "UxKnob"},
        {"knobSelectSensitivity", "UxKnob"},
        {"labelMidiParams", "QLabel"},
        {"fpSceneMenu", "UxMenu"},
        {"fpSceneMenuSelection", "UxLabel"},
        {"fpDeviceMenu", "UxMenu"},
        {"fpDeviceMenuSelection", "UxLabel"},
        {"midiOutMenuMenu", "UxMenu"},
        {"midiOutMenuLabel", "UxLabel"},
        {"midiOutMenuRegion", "UxRegion"},
        {"saveButton", "UxButton"},
        {"revertButton", "UxButton"},
        {"updateButton", "UxButton"},
        {"keyboard", "UxKeyboard"},
        {"noteModeMenu", "UxMenu"},
        {"noteModeLabel", "UxLabel"},
        {"keySafetyMenu", "UxMenu"},
        {"keySafetyLabel", "UxLabel"},
        {"clearKeyButton", "UxButton"},
        {"cc1NumEdit", "UxNumEdit"},
        {"cc2NumEdit", "UxNumEdit"},
        {"openButton", "UxButton"},
        {"autofillButton", "UxButton"},
        {"fpSetlistMenu", "UxMenu"},
        {"fpSetlistMenuSelection", "UxLabel"},
        {"sceneIncButton", "UxButton"},
        {"sceneDecButton", "UxButton"},
        {"sceneCountNumEdit", "UxNumEdit"},
        {"setlistIncButton", "UxButton"},
        {"setlistDecButton", "UxButton"},
        {"setlistCountNumEdit_2", "UxNumEdit"},
        {"saveIndicatorRegion", "UxRegion"},
        {"transposePitchesMenuMenu", "UxMenu"},
        {"transposePitchesMenuLabel", "UxLabel"},
        {"transposePitchesMenuRegion", "UxRegion"},
        {"labelMidiOutLabel", "QLabel"},
    };
    for (const Lookup& l : panelNames)
        add(panel, QLatin1String(l.name), l.className);
    // Four slots, each with a menu and a label, give eight rows.
    for (int i = 1; i <= 4; ++i) {
        add(panel, QStringLiteral("displaySlot%1Menu").arg(i), "UxMenu");
        add(panel, QStringLiteral("displaySlot%1Label").arg(i), "UxLabel");
    }
    // The pitch tools' skins: a button over two pictures, some with a dark twin in the same place.
    for (const char* base : {"transposePitches", "copyPitches", "pastePitches", "auditionPitches",
                             "transposePitchesDrk", "auditionPitchesDrk"}) {
        // For "transposePitchesDrk", dark is true, the suffix is "Drk", and chop leaves
        // "transposePitches". The rows then become "transposePitchesButtonDrk",
        // "transposePitchesPng1Drk" and "transposePitchesPng2Drk". A plain base gets an empty
        // suffix, and chop(0) leaves it unchanged.
        QString word = QLatin1String(base);
        const bool dark = word.endsWith(QLatin1String("Drk"));
        const QString suffix = dark ? QStringLiteral("Drk") : QString();
        word.chop(suffix.size());
        add(panel, word + QLatin1String("Button") + suffix, "UxButton");
        add(panel, word + QLatin1String("Png1") + suffix, "UxPix");
        add(panel, word + QLatin1String("Png2") + suffix, "UxPix");
    }

    // The holders, with the sizes they take when their forms nest; the names their forms repeat are found
    // once in each.
    for (int n = 1; n <= 9; ++n) {
        // Rows started at a holder are searched inside that holder only. namesAreFound also
        // requires each such name to occur exactly once there, although all nine holders repeat
        // the same names.
        const QString holder = QStringLiteral("modline_%1").arg(n);
        add(panel, holder, "UxForm", QSize(268, 18));
        for (const char* edit : {"gainNumEdit", "offsetNumEdit", "minNumEdit", "maxNumEdit"})
            add(holder, QLatin1String(edit), "UxNumEdit");
        add(holder, QStringLiteral("tableMenu"), "UxMenu");
        add(holder, QStringLiteral("tableLabel"), "UxLabel");
    }
    // The same 24 rows are checked in each voice holder, names used exactly as they stand in the
    // form.
    static const Lookup voiceNames[] = {
        {"channelNumEdit", "UxNumEdit"},    {"bankNumEdit", "UxNumEdit"},
        {"pgmNumEdit", "UxNumEdit"},        {"bendRgNumEdit", "UxNumEdit"},
        {"transpNumEdit", "UxNumEdit"},     {"onPgmButton", "UxButton"},
        {"sourceVelMenu", "UxMenu"},        {"sourceVelLabel", "UxLabel"},
        {"sourceBendMenu", "UxMenu"},       {"sourceBendLabel", "UxLabel"},
        {"sourceVolumeMenu", "UxMenu"},     {"sourceVolumeLabel", "UxLabel"},
        {"sourceXFadeMenu", "UxMenu"},      {"sourceXFadeLabel", "UxLabel"},
        {"sourcePanMenu", "UxMenu"},        {"sourcePanLabel", "UxLabel"},
        {"sourceCC1Menu", "UxMenu"},        {"sourceCC1Label", "UxLabel"},
        {"sourceCC2Menu", "UxMenu"},        {"sourceCC2Label", "UxLabel"},
        {"sourceAftTchMenu", "UxMenu"},     {"sourceAftTchLabel", "UxLabel"},
        {"sourcePolyAftTchMenu", "UxMenu"}, {"sourcPolyAftTchlLabel", "UxLabel"},
    };
    for (const char* holder : {"voiceSettingsA", "voiceSettingsB"}) {
        // Each voice holder contributes its own size row plus the 24 named children, all found
        // from within that holder.
        add(panel, QLatin1String(holder), "UxForm", QSize(82, 298));
        for (const Lookup& l : voiceNames)
            add(QLatin1String(holder), QLatin1String(l.name), l.className);
    }
    add(panel, QStringLiteral("octaveForm"), "UxForm", QSize(355, 199));
    // k runs from 0 to 12, so there are thirteen key holders. The region and the button inside
    // each one must match the holder's 40x98 size.
    for (int k = 0; k <= 12; ++k) {
        const QString holder = QStringLiteral("key_%1").arg(k);
        add(panel, holder, "UxForm", QSize(40, 98));
        add(holder, QStringLiteral("octaveKeyRegn"), "UxRegion", QSize(40, 98));
        add(holder, QStringLiteral("octButton"), "UxButton", QSize(40, 98));
        for (int i = 1; i <= 5; ++i)
            add(holder, QStringLiteral("octKeyLabel%1").arg(i), "UxLabel");
    }

    // What the controllers find in the forms they load themselves.
    static const Lookup rowNames[] = {
        {"incDecMenuMenu", "UxMenu"},          {"incDecMenuLabel", "UxLabel"},
        {"incButtonButton", "UxButton"},       {"decButtonButton", "UxButton"},
        {"incDecMenuNumNumEdit", "UxNumEdit"}, {"incButtonUxPix1", "UxPix"},
        {"incButtonUxPix2", "UxPix"},          {"decButtonUxPix1", "UxPix"},
        {"decButtonUxPix2", "UxPix"},          {"incDecMenuNumRegion", "UxRegion"},
    };
    // incDecMenu is a top-level key, so these rows search its own loaded root, not the front
    // panel.
    for (const Lookup& l : rowNames)
        add(QStringLiteral("incDecMenu"), QLatin1String(l.name), l.className);
    static const Lookup saveNames[] = {
        {"saveButtonButton", "UxButton"},   {"cancelButtonButton", "UxButton"},
        {"sceneNameLineEdit", "QLineEdit"}, {"sceneLocationNumEdit", "UxNumEdit"},
        {"replacesLabelText", "QLabel"},
    };
    for (const Lookup& l : saveNames)
        add(QStringLiteral("saveDialog"), QLatin1String(l.name), l.className);
    // Each skin yields three names, e.g. "updateButton" gives "updateButtonButton",
    // "updateButtonUxPix1" and "updateButtonUxPix2", all expected at 69x18.
    for (const char* skin : {"updateButton", "cancelButton", "closeButton"}) {
        const QString base = QLatin1String(skin);
        add(QStringLiteral("firmwareUpdateDialog"), base + QLatin1String("Button"), "UxButton",
            QSize(69, 18));
        add(QStringLiteral("firmwareUpdateDialog"), base + QLatin1String("UxPix1"), "UxPix", QSize(69, 18));
        add(QStringLiteral("firmwareUpdateDialog"), base + QLatin1String("UxPix2"), "UxPix", QSize(69, 18));
    }
    add(QStringLiteral("firmwareUpdateDialog"), QStringLiteral("firmwareUpdateText"), "QLabel");
    add(QStringLiteral("firmwareUpdateDialog"), QStringLiteral("firmwareUpdateTitle"), "QLabel");

    // Names no form holds (the search is case-sensitive), and the roots of the nested forms, which the
    // holders delete once they have adopted their widgets.
    for (const char* absent :
         {"KeySafetyMenu", "onExtMidiRegion", "onExtMidiButton", "modline", "voiceSettings", "Form", "form"})
        add(panel, QLatin1String(absent), "");
}

void TestForms::namesAreFound()
{
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QSize, size);

    // An unknown "from" makes start() return null, which ends the row here.
    QWidget* root = start(from);
    QVERIFY(root);
    // The editor finds its only plain label by that class; everything else as a widget.
    QWidget* found = name == QLatin1String("labelMidiParams") ? root->findChild<QLabel*>(name)
                                                              : root->findChild<QWidget*>(name);
    // Rows expecting absence return before any class, count or size check.
    if (className.isEmpty()) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    // className() reports the most-derived class, so a subclass of the expected class fails this
    // comparison.
    QCOMPARE(QString::fromLatin1(found->metaObject()->className()), className);
    // The count is checked only below holders and the other top-level forms. Under the front
    // panel, names such as gainNumEdit repeat once per holder, so a count of one cannot hold
    // there.
    if (root != forms.at(QStringLiteral("frontPanel")).get())
        QCOMPARE(root->findChildren<QWidget*>(name).size(), 1);
    if (size.isValid())
        QCOMPARE(found->size(), size);
}

void TestForms::repeatedNamesFromThePanelFindTheFirstHolder()
{
    // modline_9 is declared before the other holders, so a search from the panel lands in it.
    QWidget* edit = start(QStringLiteral("frontPanel"))->findChild<QWidget*>(QStringLiteral("gainNumEdit"));
    QVERIFY(edit);
    // The holder is expected as the edit's grandparent. A different nesting depth fails this
    // comparison even when the edit sits inside modline_9.
    QCOMPARE(edit->parentWidget()->parentWidget()->objectName(), QStringLiteral("modline_9"));
}

void TestForms::boldTextsAreBold_data()
{
    // Each row gives where the search starts, the widget's name and whether its font must be bold.
    // A holder such as key_3 is found below the front panel by start().
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bold");

    for (const char* name : {"labelNoteEditor", "labelPresetLabel", "labelSetlistLabel", "labelDeviceLabel",
                             "labelMidiOutLabel"})
        QTest::newRow(name) << QStringLiteral("frontPanel") << QString::fromLatin1(name) << true;
    QTest::newRow("firmwareUpdateTitle")
        << QStringLiteral("firmwareUpdateDialog") << QStringLiteral("firmwareUpdateTitle") << true;
    QTest::newRow("key label") << QStringLiteral("key_3") << QStringLiteral("octKeyLabel2") << true;
    QTest::newRow("plain text") << QStringLiteral("frontPanel") << QStringLiteral("labelDisplayLabel")
                                << false;
    QTest::newRow("menu label") << QStringLiteral("frontPanel") << QStringLiteral("noteModeLabel") << false;
}

void TestForms::boldTextsAreBold()
{
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(bool, bold);

    // The first widget with this name below the start is the one whose font is read.
    QWidget* w = start(from)->findChild<QWidget*>(name);
    QVERIFY(w);
    // A library label draws in its own font property; a plain label in the widget's font.
    const QFont font = w->property("font").value<QFont>();
    // Comparing with >= also counts heavier weights such as Black as bold. A missing "font"
    // property converts to a default QFont of normal weight, which reads as not bold.
    QCOMPARE(font.weight() >= QFont::Bold, bold);
}

// The macro builds the application object and runs each private slot in declaration order. Each
// _data function supplies the rows for the test of the same name.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
