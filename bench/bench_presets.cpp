// Loading and saving a preset document of 128 full scenes.
#include "jsonreader.h"
#include "jsonwriter.h"
#include "presetmanager.h"
#include "treeitem.h"
#include "treemodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QVariantList one(const QVariant& v)
{
    return QVariantList{v};
}

QVariantMap scene(int n)
{
    static const char* const lines[] = {"AftTch",    "Bend",     "CC1",    "CC2",  "Pan",
                                        "PlyAftTch", "Velocity", "Volume", "XFade"};
    QVariantMap destinations;
    for (const char* line : lines) {
        destinations.insert(QStringLiteral("%1_Modline::").arg(QLatin1String(line)),
                            QVariantMap{{"Gain", one(1.0 + n % 4 * 0.25)},
                                        {"Max", one(127)},
                                        {"Min", one(0)},
                                        {"Offset", one(n % 20)},
                                        {"Smooth", one(n % 8)},
                                        {"Source_A", one("+Velocity")},
                                        {"Source_B", one("Off")},
                                        {"Table", one("1 Lin")}});
    }
    destinations.insert("CtlNum1", one(1));
    destinations.insert("CtlNum2", one(64));
    QVariantMap s{{"name", one(QStringLiteral("Scene %1").arg(n))},
                  {"Destinations::", destinations},
                  {"Foot_Mode", one("Multi Key")},
                  {"Note_Mode", one("Normal")}};
    for (int d = 1; d <= 4; ++d)
        s.insert(QStringLiteral("Display_Slot_%1").arg(d), one("A"));
    for (int k = 1; k <= 13; ++k) {
        QVariantMap notes;
        for (int m = 1; m <= 5; ++m)
            notes.insert(QStringLiteral("Note_%1").arg(m), one(m == 5 ? -1 : 36 + k + m));
        s.insert(QStringLiteral("Key_%1::").arg(k), notes);
    }
    for (const char* voice : {"Voice_Settings_A::", "Voice_Settings_B::"}) {
        s.insert(voice, QVariantMap{{"Bank", one(0)},
                                    {"Bend_Range", one(2)},
                                    {"Channel", one(0)},
                                    {"Enable_Program_Change", one(1)},
                                    {"Program_Change", one(n)},
                                    {"Transpose", one(0)},
                                    {"Note_Mode", one("Legato")}});
    }
    return s;
}

QByteArray documentText()
{
    QVariantMap scenes;
    for (int n = 1; n <= 128; ++n)
        scenes.insert(QString::number(n), scene(n));
    QVariantMap inputSettings{{"Global_Sensitivity", one(50)},
                              {"Select_Sensitivity", one(50)},
                              {"On_Threshold", one(10)},
                              {"Off_Threshold", one(5)}};
    QByteArray text;
    JsonWriter::write(
        QVariantMap{{"pattrstorage", QVariantMap{{"Input_Settings", inputSettings}, {"slots", scenes}}}},
        text);
    return text;
}

// A data folder with the generated document as "presets/tarsin.json", entered for the benchmark's run.
struct DataFolder
{
    DataFolder() : previous(QDir::currentPath())
    {
        QDir::setCurrent(dir.path());
        QDir().mkpath("presets");
        QFile f("presets/tarsin.json");
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the generated document");
        f.write(documentText());
    }
    ~DataFolder() { QDir::setCurrent(previous); }
    QTemporaryDir dir;
    QString previous;
};

void BM_ParseDocument(benchmark::State& state)
{
    const QByteArray text = documentText();
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonReader::parse(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_LoadDocument(benchmark::State& state)
{
    DataFolder folder;
    for (auto _ : state) {
        PresetManager manager;
        manager.start(nullptr);
        benchmark::DoNotOptimize(manager.scene());
    }
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond);

void BM_SaveDocument(benchmark::State& state)
{
    DataFolder folder;
    PresetManager manager;
    manager.start(nullptr);
    for (auto _ : state)
        manager.slotSave();
    state.counters["file_bytes"] = static_cast<double>(QFile("presets/tarsin.json").size());
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

void BM_SelectScene(benchmark::State& state)
{
    DataFolder folder;
    PresetManager manager;
    manager.start(nullptr);
    int n = 0;
    for (auto _ : state)
        manager.slotSelectScene(QString::number(n++ % 128 + 1));
}
BENCHMARK(BM_SelectScene)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
