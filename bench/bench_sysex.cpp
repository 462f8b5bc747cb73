// Sysex speed: decoding the 73,922-byte firmware image (the decoder stops after its first packet), and
// encoding the upload of a full setlist.
#include "devicecommands.h"
#include "standinfirmware.h"
#include "sysexdata.h"
#include "sysexencoder.h"

#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void BM_DecodeFirmwareImage(benchmark::State& state)
{
    qInstallMessageHandler(quiet);
    const QByteArray image = StandinFirmware::build();
    for (auto _ : state) {
        SysexData data(image);
        data.process();
        int build;
        bool intact;
        QString version;
        benchmark::DoNotOptimize(data.firmwareStatus(build, intact, version));
    }
}
BENCHMARK(BM_DecodeFirmwareImage);

void BM_EncodeFullSetlistUpload(benchmark::State& state)
{
    qInstallMessageHandler(quiet);
    QByteArray records(128 * SCENE_RECORD_LEN, '\0');
    for (int i = 0; i < records.size(); ++i)
        records[i] = static_cast<char>(i * 31);
    const auto* raw = reinterpret_cast<const unsigned char*>(records.constData());
    const unsigned char settings[15] = {0, 1, 0, 0, 65, 20, 30, 0, 0, 0, 0, 5, 3, 1, 0};
    for (auto _ : state) {
        send_standalone_image(raw, 128);
        benchmark::DoNotOptimize(midi_sysex_len());
        send_standalone_settings(settings, sizeof settings);
        benchmark::DoNotOptimize(midi_sysex_len());
    }
}
BENCHMARK(BM_EncodeFullSetlistUpload);

} // namespace

BENCHMARK_MAIN();
