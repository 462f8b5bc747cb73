// Costs that the editor pays at start while its forms load: the 126-key keyboard, which every property
// write rebuilds, a knob's render, and a nested form loaded through the designer plug-in.
#include "UxKeyboard.h"
#include "UxKnob.h"
#include "uxform.h"

#include <QApplication>
#include <QFrame>

#include <benchmark/benchmark.h>

namespace {

// The front panel's keyboard: built once by the constructor and again by each of its four properties.
void BM_FrontPanelKeyboard(benchmark::State& state)
{
    QFrame host;
    for (auto _ : state) {
        UxKeyboard keyboard(&host);
        keyboard.numKeysSet(126);
        keyboard.autoKeyActionWrite(false);
        keyboard.colorWriteWhitePressed(QColor(121, 235, 241));
        keyboard.colorWriteBlackPressed(QColor(121, 235, 241));
        benchmark::DoNotOptimize(keyboard.keyRegions().size());
    }
}
BENCHMARK(BM_FrontPanelKeyboard)->Unit(benchmark::kMillisecond);

void BM_KeyboardPressRelease(benchmark::State& state)
{
    QFrame host;
    UxKeyboard keyboard(&host);
    keyboard.numKeysSet(126);
    int key = 0;
    for (auto _ : state) {
        keyboard.slotPressKey(key);
        keyboard.slotReleaseKey(key);
        key = (key + 1) % 126;
    }
}
BENCHMARK(BM_KeyboardPressRelease);

// One drag step renders the knob into its pixmap.
void BM_KnobStep(benchmark::State& state)
{
    QFrame host;
    UxKnob knob(&host);
    knob.diameterWrite(23);
    knob.setMax(100);
    int v = 0;
    for (auto _ : state) {
        knob.slotInt(v);
        v = (v + 1) % 100;
    }
}
BENCHMARK(BM_KnobStep);

// Nested forms loaded through the plug-in's collection: two knobs and a label, and two holders of that
// form inside another.
void BM_NestedFormLoad(benchmark::State& state, const char* url)
{
    QFrame host;
    for (auto _ : state) {
        UxForm form(&host);
        form.uiFormWrite(QUrl(QString::fromLatin1(url)));
        if (form.children().isEmpty()) {
            state.SkipWithError("the form did not load");
            return;
        }
    }
}
BENCHMARK_CAPTURE(BM_NestedFormLoad, oneLevel, "qrc:/fixtures/knobs.ui")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NestedFormLoad, twoLevels, "qrc:/fixtures/twolevels.ui")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(TARSIN_PLUGIN_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
