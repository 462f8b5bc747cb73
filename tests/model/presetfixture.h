#ifndef PRESETFIXTURE_H
#define PRESETFIXTURE_H

#include "presetmanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

// Stands in for the front panel's sensitivity knob: same object name, signal and slot signatures.
class KnobStandIn : public QWidget
{
    Q_OBJECT

public:
    KnobStandIn(const QString& name, QWidget* parent) : QWidget(parent) { setObjectName(name); }
    int shown = -1;

signals:
    void sigInt(int);

public slots:
    void slotInt(int v) { shown = v; }
};

// A data folder of its own as the working directory, with "presets/" in it, a front panel holding the
// two knobs and a PresetManager that has not started yet.
class PresetFixture
{
public:
    PresetFixture() : previous(QDir::currentPath())
    {
        QDir::setCurrent(dir.path());
        QDir().mkpath(QStringLiteral("presets"));
        globalKnob = new KnobStandIn(QStringLiteral("knobGlobSensitivity"), &panel);
        auto* holder = new QWidget(&panel); // the knobs may sit deeper in the panel
        selectKnob = new KnobStandIn(QStringLiteral("knobSelectSensitivity"), holder);
        manager = std::make_unique<PresetManager>();
        manager->setFrontPanel(&panel);
    }
    ~PresetFixture()
    {
        manager.reset();
        QDir::setCurrent(previous);
    }

    // Relative paths are taken inside the fixture's own folder, never the working tree.
    void writeFile(const QString& path, const QByteArray& text)
    {
        QFile f(dir.filePath(path));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeDocument(const QByteArray& text) { writeFile(QStringLiteral("presets/tarsin.json"), text); }
    QByteArray savedDocument() const { return readFile(dir.filePath(QStringLiteral("presets/tarsin.json"))); }

    QTemporaryDir dir;
    QString previous;
    QWidget panel;
    KnobStandIn* globalKnob = nullptr;
    KnobStandIn* selectKnob = nullptr;
    std::unique_ptr<PresetManager> manager;
};

#endif // PRESETFIXTURE_H
