/*
 * Chooses, holds and ends the process-wide MIDI backend, and derives stable ids from names.
 * instance() and install() fill one static slot under one mutex. Each also registers a Qt
 * post-routine once, so the backend's applicationEnding() runs while the application object is
 * destroyed; the slot itself is released only at process end. instance() tries TARSIN_MIDI first
 * and falls back to "none" when the named backend fails.
 */
#include "midibackend.h"

#include "midilog.h"
#include "midinullbackend.h"
#include "midivirtualbackend.h"
#ifdef TARSIN_HAVE_ALSA
#include "midialsabackend.h"
#endif
#ifdef TARSIN_HAVE_JACK
#include "midijackbackend.h"
#endif

#include <QCoreApplication>
#include <QtDebug>

#include <mutex>

qint32 midiStableId(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    // Each UTF-8 byte is XORed in, then multiplied, wrapping at 32 bits. Clearing the top bit
    // keeps the result non-negative as a qint32. A hash that ends as 0 or 0x80000000 is returned
    // as 1, since 0 means no id.
    quint32 hash = 2166136261u;
    for (char c : bytes) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    hash &= 0x7FFFFFFFu;
    return qint32(hash == 0 ? 1 : hash);
}

namespace {

std::mutex& instanceMutex()
{
    static std::mutex m;
    return m;
}

// Destroyed at process end, after main() returned: the backend's destructor lets pending sysex leave.
std::unique_ptr<MidiBackend>& instanceSlot()
{
    static std::unique_ptr<MidiBackend> backend;
    return backend;
}

// Runs while the application object is destroyed, before the backend itself ends with the process.
void applicationEnding()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (instanceSlot())
        instanceSlot()->applicationEnding();
}

void watchApplicationEnd()
{
    // Both callers hold instanceMutex() here, so the post-routine is added only once however often
    // instance() and install() run.
    static bool registered = false;
    if (!registered) {
        qAddPostRoutine(applicationEnding);
        registered = true;
    }
}

} // namespace

MidiBackend::~MidiBackend() = default;

int MidiBackend::connectDestination(MidiPortRef, MidiObjectRef)
{
    return kMidiOk;
}

std::unique_ptr<MidiBackend> MidiBackend::create(const QString& name)
{
#ifdef TARSIN_HAVE_ALSA
    if (name == QLatin1String("alsa"))
        return MidiAlsaBackend::open();
#endif
#ifdef TARSIN_HAVE_JACK
    if (name == QLatin1String("jack"))
        return MidiJackBackend::open();
#endif
    if (name == QLatin1String("virtual"))
        return std::make_unique<MidiVirtualBackend>();
    if (name == QLatin1String("none"))
        return std::make_unique<MidiNullBackend>();
    return nullptr;
}

std::unique_ptr<MidiBackend> MidiBackend::createAutomatically()
{
    for (const char* name : {"alsa", "jack"}) {
        // A backend whose open() fails gives nullptr, so the loop moves on to the next name; a
        // name compiled out also falls through create() to nullptr.
        if (auto backend = create(QString::fromLatin1(name)))
            return backend;
    }
    return create(QStringLiteral("none"));
}

MidiBackend& MidiBackend::instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    std::unique_ptr<MidiBackend>& slot = instanceSlot();
    if (slot)
        return *slot;
    watchApplicationEnd();

    // Case and surrounding blanks are ignored, so " Jack " picks JACK.
    const QString wanted = qEnvironmentVariable("TARSIN_MIDI").trimmed().toLower();
    if (!wanted.isEmpty()) {
        slot = create(wanted);
        if (!slot) {
            qWarning("TARSIN_MIDI=%s: this MIDI backend is unknown or cannot start; MIDI is off",
                     qPrintable(wanted));
            slot = create(QStringLiteral("none"));
        }
    } else {
        slot = createAutomatically();
    }
    qCDebug(lcMidi, "MIDI backend: %s", qPrintable(slot->name()));
    return *slot;
}

MidiBackend& MidiBackend::install(std::unique_ptr<MidiBackend> backend)
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    watchApplicationEnd();
    instanceSlot() = std::move(backend);
    return *instanceSlot();
}
