// Sysex speed: decoding the 73,922-byte firmware image (the decoder stops after its first packet), and
// encoding the upload of a full setlist.
#include "devicecommands.h"
#include "jsonreader.h"
#include "menus.h"
#include "standaloneimage.h"
#include "standinfirmware.h"
#include "sysexdata.h"
#include "sysexencoder.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QFile>
#include <QtGlobal>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

// Drops every Qt message, so decoder and encoder logging stays out of the timings.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void BM_DecodeFirmwareImage(benchmark::State& state)
{
    qInstallMessageHandler(quiet);
    // The image is built once, outside the timed loop, so only decoding is measured.
    const QByteArray image = StandinFirmware::build();
    for (auto _ : state) {
        // A fresh decoder on each pass, so every iteration decodes from the start of the image.
        SysexData data(image);
        data.process();
        int build;
        bool intact;
        QString version;
        // Keeps the status query from being optimised away, so decoding cannot be skipped as
        // unused.
        benchmark::DoNotOptimize(data.firmwareStatus(build, intact, version));
    }
}
BENCHMARK(BM_DecodeFirmwareImage);

void BM_EncodeFullSetlistUpload(benchmark::State& state)
{
    qInstallMessageHandler(quiet);
    // Fills 128 scene records with i * 31 truncated to a char, so the bytes vary. For example,
    // byte 9 gives 279, which is stored as 23.
    QByteArray records(128 * SCENE_RECORD_LEN, '\0');
    for (int i = 0; i < records.size(); ++i)
        records[i] = static_cast<char>(i * 31);
    const auto* raw = reinterpret_cast<const unsigned char*>(records.constData());
    // Its length is passed with sizeof, so the settings message follows the array's size.
    const unsigned char settings[15] = {0, 1, 0, 0, 65, 20, 30, 0, 0, 0, 0, 5, 3, 1, 0};
    for (auto _ : state) {
        send_standalone_image(raw, 128);
        // The length is read right after each message is encoded, before the next one is built.
        benchmark::DoNotOptimize(midi_sysex_len());
        send_standalone_settings(settings, sizeof settings);
        benchmark::DoNotOptimize(midi_sysex_len());
    }
}
BENCHMARK(BM_EncodeFullSetlistUpload);

// The sample presets compiled into a 128-position setlist, then both upload messages encoded: what the
// update button costs.
void BM_CompileAndEncodeSampleSetlist(benchmark::State& state)
{
    qInstallMessageHandler(quiet);
    Menus menus;
    QFile file(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("sample presets not found");
        return;
    }
    const JsonReader::Result parsed = JsonReader::parse(file.readAll());
    auto root = std::make_unique<TreeItem>(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    // The tree is built once, outside the loop. The slot split is done before the "slots" lookup,
    // which depends on it.
    TreeBuilder::build(parsed.value, root.get());
    root->splitSharedPrefixChildren();
    TreeItem* slotsNode = root->treeItemByString(QStringLiteral("slots"));
    if (!slotsNode || slotsNode->childCount() == 0) {
        state.SkipWithError("sample presets hold no scenes");
        return;
    }
    QList<QString> setlist;
    // Cycles through the slots to fill every position. With 3 slots, position 4 takes slot 1 and
    // reads "4 <slot value> Scene".
    for (int pos = 0; pos < StandaloneImage::kMaxScenes; ++pos) {
        TreeItem* slot = slotsNode->child(pos % slotsNode->childCount());
        setlist.append(QStringLiteral("%1 %2 Scene").arg(pos).arg(slot->itemValue->toString()));
    }
    for (auto _ : state) {
        // The image is compiled inside the loop, so compiling is timed along with both encodings.
        StandaloneImage image(root.get(), setlist);
        send_standalone_image(image.imageRaw(), image.sceneCount());
        benchmark::DoNotOptimize(midi_sysex_len());
        send_standalone_settings(image.settingsRaw(), image.settingsLen());
        benchmark::DoNotOptimize(midi_sysex_len());
    }
}
BENCHMARK(BM_CompileAndEncodeSampleSetlist);

} // namespace

// Supplies main. No Qt application object is created for these benchmarks.
BENCHMARK_MAIN();
