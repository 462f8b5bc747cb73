// The preset document of a full device (128 distinct scenes) read, built, saved and compiled into the
// standalone image, with Qt's JSON classes and a plain nlohmann DOM reading and writing the same text in
// the same run. The closing lines give the ratios against those peers and the figures that count for a
// user: the first start in a process, a save and the compile and encode of the 128-position upload.
#include "devicecommands.h"
#include "heapreserve.h"
#include "jsonwriter.h"
#include "menus.h"
#include "presetmanager.h"
#include "scenedocument.h"
#include "standaloneimage.h"
#include "sysexencoder.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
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

// Output sizes, for the writers' cost per byte.
std::map<std::string, double> outputBytes;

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

// The reader the load uses: the text straight into a tree of nodes (made and freed each time, as the
// peers' documents are).
void BM_ReadOurs(benchmark::State& state)
{
    for (auto _ : state) {
        TreeItem root(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
        JsonReader::Result error;
        benchmark::DoNotOptimize(TreeBuilder::read(documentText(), &root, error));
    }
    state.SetBytesProcessed(state.iterations() * documentText().size());
}
BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond);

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
    outputBytes["BM_WriteOurs"] = static_cast<double>(out.size());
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
    outputBytes["BM_WriteQJsonDocument"] = static_cast<double>(out.size());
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
    outputBytes["BM_WriteNlohmann"] = static_cast<double>(out.size());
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

// Prints the usual table, then the ratios against the peers from the medians of the repetitions. The
// figures are processor time, which a machine busy with other work disturbs far less than wall time.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(double firstStart, double floorPlain, double floorReserved, int nodes)
        : firstStart(firstStart), floorPlain(floorPlain), floorReserved(floorReserved), nodes(nodes)
    {}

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
        const double reader = ms("BM_ReadOurs");
        const double writerPerByte = ms("BM_WriteOurs") / outputBytes["BM_WriteOurs"];
        const double qtWriterPerByte = ms("BM_WriteQJsonDocument") / outputBytes["BM_WriteQJsonDocument"];
        std::printf("\nmedians of the repetitions, processor time, %lld-byte document\n",
                    static_cast<long long>(documentText().size()));
        std::printf("reader: %.2f ms; %.2fx QJsonDocument::fromJson (goal <= 1.0), %.2fx nlohmann parse\n",
                    reader, reader / ms("BM_ReadQJsonDocument"), reader / ms("BM_ReadNlohmann"));
        std::printf("writer: %.2f ms; per byte %.2fx QJsonDocument::toJson(Compact) (goal <= 1.0), %.2fx "
                    "nlohmann dump\n",
                    ms("BM_WriteOurs"), writerPerByte / qtWriterPerByte,
                    writerPerByte / (ms("BM_WriteNlohmann") / outputBytes["BM_WriteNlohmann"]));
        std::printf("start, first in a process (median of 5 processes): %.2f ms (goal <= 20; 168 ms when the "
                    "goal was set); later starts %.2f ms\n",
                    firstStart, ms("BM_Start"));
        std::printf(
            "floor, %d bare nodes made first in a process (median of 5): %.2f ms with the heap reserved "
            "as start does, %.2f ms without\n",
            nodes, floorReserved, floorPlain);
        std::printf("save: %.2f ms (goal <= 20; 50 ms when the goal was set)\n", ms("BM_Save"));
        std::printf(
            "compile and encode 128 distinct positions: %.3f ms (goal <= 1); 8 scenes at 16 positions "
            "each: %.3f ms\n",
            ms("BM_CompileAndEncode128"), ms("BM_CompileAndEncodeRepeated"));
        std::printf("per distinct scene: %.2f us of 128; %.2f us of 8, which stay in the cache (fixed costs "
                    "included)\n",
                    ms("BM_CompileAndEncode128") * 1e3 / 128, ms("BM_CompileAndEncode8") * 1e3 / 8);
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

    double firstStart;
    double floorPlain;
    double floorReserved;
    int nodes;
    std::map<std::string, std::vector<double>> seconds;
};

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A figure of a fresh process of this program, run with arguments: the median of five.
double childMedianMs(const QString& program, const QStringList& arguments)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QProcess child;
        child.start(program, arguments);
        if (!child.waitForFinished(60000))
            return 0.0;
        runs.push_back(child.readAllStandardOutput().trimmed().toDouble());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// The first start in a process, measured in processes of its own (the heap the generator leaves behind
// would distort it here).
double firstStartMs(const QString& program)
{
    DataFolder folder;
    return childMedianMs(program, {QStringLiteral("--first-start"), QDir::currentPath()});
}

int countNodes(const TreeItem* node)
{
    int n = 1;
    for (const TreeItem* child : node->childList)
        n += countNodes(child);
    return n;
}

int documentNodes()
{
    DataFolder folder;
    PresetManager manager;
    manager.start(nullptr);
    return countNodes(manager.presetRoot());
}

// What the nodes cost alone, without reading, searching or emitting: as many bare leaves as the document
// has nodes, each a QObject, the most the start could come down to with one QObject per node.
double makeBareNodes(int count, std::size_t reserve)
{
    const double before = threadSeconds();
    if (reserve)
        reserveHeap(reserve);
    TreeItem root(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    root.childList.reserve(count);
    for (int i = 0; i < count; ++i)
        root.childList.append(new TreeItem(QVariant(qulonglong(i)), &root));
    return (threadSeconds() - before) * 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (argc == 3 && qstrcmp(argv[1], "--first-start") == 0) {
        QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
        const double before = threadSeconds();
        PresetManager manager;
        manager.start(nullptr);
        std::printf("%f\n", (threadSeconds() - before) * 1e3);
        return 0;
    }
    // The document into a folder of one's own, for profiling a first start with --first-start there.
    if (argc == 3 && qstrcmp(argv[1], "--write-document") == 0) {
        QDir folder(QString::fromLocal8Bit(argv[2]));
        QFile f(folder.filePath(QStringLiteral("presets/tarsin.json")));
        const bool written = folder.mkpath(QStringLiteral("presets")) && f.open(QIODevice::WriteOnly) &&
                             f.write(documentText()) == documentText().size();
        return written ? 0 : 1;
    }
    if (argc == 4 && qstrcmp(argv[1], "--bare-nodes") == 0) {
        std::printf("%f\n", makeBareNodes(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toULongLong()));
        return 0;
    }
    const QString self = QCoreApplication::applicationFilePath();
    const double firstStart = firstStartMs(self);
    const int nodes = documentNodes();
    // With the reserve that start makes for the document's text, and without.
    const QString reserve = QString::number(documentText().size() * 36);
    const double floorPlain =
        childMedianMs(self, {QStringLiteral("--bare-nodes"), QString::number(nodes), QStringLiteral("0")});
    const double floorReserved =
        childMedianMs(self, {QStringLiteral("--bare-nodes"), QString::number(nodes), reserve});
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(firstStart, floorPlain, floorReserved, nodes);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
