// The preset document of a full device (128 distinct scenes) loaded, saved and compiled into the
// standalone image, with Qt's JSON classes and a plain nlohmann DOM reading and writing the same text in
// the same run. The closing lines give each figure in milliseconds with its ratio against those peers, and
// the wall time of the first load in a fresh process.
#include "devicecommands.h"
#include "jsonreader.h"
#include "jsonwriter.h"
#include "menus.h"
#include "presetmanager.h"
#include "scenedocument.h"
#include "standaloneimage.h"
#include "sysexencoder.h"
#include "treeitem.h"
#include "treemodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

const QByteArray& documentText()
{
    static const QByteArray text = SceneDocument::text();
    return text;
}

// A data folder with the document as "presets/tarsin.json", entered while it lives.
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

// The load's own reader: the document's text to the preset tree, as PresetManager::start loads it.
void BM_LoadTree(benchmark::State& state)
{
    for (auto _ : state) {
        JsonReader::Result error;
        TreeModel* model = TreeModel::fromText(documentText(), error);
        if (!model) {
            state.SkipWithError("the document did not load");
            return;
        }
        benchmark::DoNotOptimize(model->root());
        delete model;
    }
    state.SetBytesProcessed(state.iterations() * documentText().size());
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond);

// The variant reader, which reads the setlist and fills the tree viewer: here on the whole document.
void BM_ReadVariant(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonReader::parse(documentText()));
    state.SetBytesProcessed(state.iterations() * documentText().size());
}
BENCHMARK(BM_ReadVariant)->Unit(benchmark::kMillisecond);

void BM_ReadQJsonDocument(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(documentText()));
    state.SetBytesProcessed(state.iterations() * documentText().size());
}
BENCHMARK(BM_ReadQJsonDocument)->Unit(benchmark::kMillisecond);

void BM_ReadNlohmann(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(documentText().cbegin(), documentText().cend()));
    state.SetBytesProcessed(state.iterations() * documentText().size());
}
BENCHMARK(BM_ReadNlohmann)->Unit(benchmark::kMillisecond);

// The writer as a save uses it: from the tree of a started editor to the text.
void BM_WriteOurs(benchmark::State& state)
{
    DataFolder folder;
    PresetManager manager;
    manager.start(nullptr);
    TreeItem* root = manager.presetRoot();
    QByteArray out;
    for (auto _ : state) {
        JsonWriter::write(*root, QStringLiteral("      "), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["output_bytes"] = static_cast<double>(out.size());
    state.SetBytesProcessed(state.iterations() * out.size());
}
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond);

void BM_WriteQJsonDocument(benchmark::State& state)
{
    const QJsonDocument doc = QJsonDocument::fromJson(documentText());
    QByteArray out;
    for (auto _ : state) {
        out = doc.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["output_bytes"] = static_cast<double>(out.size());
    state.SetBytesProcessed(state.iterations() * out.size());
}
BENCHMARK(BM_WriteQJsonDocument)->Unit(benchmark::kMillisecond);

void BM_WriteNlohmann(benchmark::State& state)
{
    const nlohmann::json doc = nlohmann::json::parse(documentText().cbegin(), documentText().cend());
    std::string out;
    for (auto _ : state) {
        out = doc.dump();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["output_bytes"] = static_cast<double>(out.size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_WriteNlohmann)->Unit(benchmark::kMillisecond);

void BM_Start(benchmark::State& state)
{
    DataFolder folder;
    for (auto _ : state) {
        PresetManager manager;
        manager.start(nullptr);
        benchmark::DoNotOptimize(manager.scene());
    }
}
BENCHMARK(BM_Start)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    DataFolder folder;
    PresetManager manager;
    manager.start(nullptr);
    for (auto _ : state)
        manager.slotSave();
    state.counters["file_bytes"] = static_cast<double>(QFile("presets/tarsin.json").size());
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// What the upload button costs for a setlist of all 128 positions: the document's menu labels compile to
// the device's numbers through the menu tables, which the editor fills before anything else.
void compileAndEncode(benchmark::State& state, const QList<QString>& setlist)
{
    const Menus menus;
    DataFolder folder;
    PresetManager manager;
    manager.start(nullptr);
    for (auto _ : state) {
        StandaloneImage image(manager.presetRoot(), setlist);
        send_standalone_image(image.imageRaw(), image.sceneCount());
        benchmark::DoNotOptimize(midi_sysex_len());
        send_standalone_settings(image.settingsRaw(), image.settingsLen());
        benchmark::DoNotOptimize(midi_sysex_len());
    }
}

// Every position holding a scene of its own.
void BM_CompileAndEncode128(benchmark::State& state)
{
    compileAndEncode(state, SceneDocument::setlist());
}
BENCHMARK(BM_CompileAndEncode128)->Unit(benchmark::kMillisecond);

// Eight scenes at eight positions: little enough memory to stay in the cache between runs, so that the
// cost per scene against the full setlist's shows how much of that is waiting for memory.
void BM_CompileAndEncode8(benchmark::State& state)
{
    compileAndEncode(state, SceneDocument::setlist().mid(0, 8));
}
BENCHMARK(BM_CompileAndEncode8)->Unit(benchmark::kMillisecond);

// Eight scenes, each at sixteen positions.
void BM_CompileAndEncodeRepeated(benchmark::State& state)
{
    QList<QString> setlist = SceneDocument::setlist();
    for (int pos = 0; pos < setlist.size(); ++pos)
        setlist[pos] = QStringLiteral("%1 %2 Scene").arg(pos).arg(pos % 8 + 1);
    compileAndEncode(state, setlist);
}
BENCHMARK(BM_CompileAndEncodeRepeated)->Unit(benchmark::kMillisecond);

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

// Prints the usual table, then each figure in milliseconds with its ratio against the peers, from the
// medians of the repetitions. The in-process figures are processor time, which a machine busy with other
// work disturbs far less than wall time; the first load in a fresh process is wall time, as a user waits it.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(double firstLoad) : firstLoad(firstLoad) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                seconds[run.run_name.function_name].push_back(run.cpu_accumulated_time /
                                                              static_cast<double>(run.iterations));
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double load = ms("BM_LoadTree");
        const double variant = ms("BM_ReadVariant");
        const double qtRead = ms("BM_ReadQJsonDocument");
        const double nlohmannRead = ms("BM_ReadNlohmann");
        const double write = ms("BM_WriteOurs");
        const double qtWrite = ms("BM_WriteQJsonDocument");
        const double nlohmannWrite = ms("BM_WriteNlohmann");
        std::printf("\nmedians of the repetitions, processor time, %lld-byte document\n",
                    static_cast<long long>(documentText().size()));
        std::printf("QJsonDocument::fromJson %.2f ms, nlohmann parse %.2f ms (their DOMs only)\n", qtRead,
                    nlohmannRead);
        std::printf(
            "load (text to preset tree): %.2f ms; %.2fx QJsonDocument::fromJson, %.2fx nlohmann parse\n",
            load, load / qtRead, load / nlohmannRead);
        std::printf("variant reader: %.2f ms; %.2fx QJsonDocument::fromJson, %.2fx nlohmann parse\n", variant,
                    variant / qtRead, variant / nlohmannRead);
        std::printf("writer (whole document): %.2f ms; %.2fx QJsonDocument::toJson(Compact) %.2f ms, %.2fx "
                    "nlohmann dump %.2f ms\n",
                    write, write / qtWrite, qtWrite, write / nlohmannWrite, nlohmannWrite);
        std::printf("first load in a fresh process, wall time (median of 5 processes): %.2f ms; later starts "
                    "%.2f ms\n",
                    firstLoad, ms("BM_Start"));
        std::printf("save: %.2f ms\n", ms("BM_Save"));
        std::printf(
            "compile and encode 128 distinct positions: %.3f ms; 8 scenes at 16 positions each: %.3f ms; "
            "8 scenes at 8 positions: %.3f ms\n",
            ms("BM_CompileAndEncode128"), ms("BM_CompileAndEncodeRepeated"), ms("BM_CompileAndEncode8"));
    }

private:
    double ms(const std::string& name)
    {
        std::vector<double>& v = seconds[name];
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2] * 1e3;
    }

    double firstLoad;
    std::map<std::string, std::vector<double>> seconds;
};

// The first load of a fresh process of this program, in wall time: the median of five processes.
double firstLoadMs(const QString& program)
{
    DataFolder folder;
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QProcess child;
        child.start(program, {QStringLiteral("--first-load"), QDir::currentPath()});
        if (!child.waitForFinished(60000))
            return 0.0;
        runs.push_back(child.readAllStandardOutput().trimmed().toDouble());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (argc == 3 && qstrcmp(argv[1], "--first-load") == 0) {
        QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
        QElapsedTimer clock;
        clock.start();
        PresetManager manager;
        manager.start(nullptr);
        std::printf("%f\n", clock.nsecsElapsed() / 1e6);
        return 0;
    }
    // The document into a folder of one's own, for profiling a first load with --first-load there.
    if (argc == 3 && qstrcmp(argv[1], "--write-document") == 0) {
        QDir folder(QString::fromLocal8Bit(argv[2]));
        QFile f(folder.filePath(QStringLiteral("presets/tarsin.json")));
        const bool written = folder.mkpath(QStringLiteral("presets")) && f.open(QIODevice::WriteOnly) &&
                             f.write(documentText()) == documentText().size();
        return written ? 0 : 1;
    }
    const double firstLoad = firstLoadMs(QCoreApplication::applicationFilePath());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(firstLoad);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
