/*
 * Carries out the editor's side of the device conversation, turning slot calls into messages
 * emitted through sigSysex or sigMidiPacket. When the link connects, one timer runs the
 * firmware-status query schedule, and a decoded firmware status from any received sysex stops it.
 * Commands and uploads come from the devicecommands builders, which write into the sysex encoder's
 * buffer, so each message is emitted before the next one is built. Incoming control changes on
 * controllers 40 to 79 become pad-corner signals, and a display string goes out as four control
 * changes.
 */
#include "devicemanager.h"

#include "devicecommands.h"
#include "devicelog.h"
#include "midibackend.h"
#include "midipacket.h"
#include "standaloneimage.h"
#include "sysexdata.h"
#include "sysexencoder.h"

#include <QTimer>

#include <cstring>

DeviceManager::DeviceManager(QObject* parent) : QObject(parent), fwQueryTimer(new QTimer(this))
{
    connect(fwQueryTimer, SIGNAL(timeout()), this, SLOT(slotFwQueryTimeout()));
}

void DeviceManager::slotConnected()
{
    qCDebug(lcDevice, "device manager is connected");
    // Resetting the count here lets a later connect start the full schedule again.
    fwQueryRetries = kQueryTries;
    fwQueryTimer->start(kFirstQueryMs);
}

void DeviceManager::slotDisconnected()
{
    qCDebug(lcDevice, "device manager is disconnected");
}

void DeviceManager::slotFwQueryTimeout()
{
    // With kQueryTries 3, queries go out at 3 s, 5 s and 7 s after connecting; the timeout at 9 s
    // finds the count at 0 and stops the timer.
    if (fwQueryRetries <= 0) {
        fwQueryTimer->stop();
        return;
    }
    --fwQueryRetries;
    slotFwQuery();
    fwQueryTimer->start(kQueryIntervalMs);
}

void DeviceManager::slotFwQuery()
{
    // Receivers get a char*: hand them a copy, never the constant itself.
    char query[FW_QUERY_SYX_LEN];
    std::memcpy(query, fw_query_syx, sizeof query);
    emit sigSysex(query, FW_QUERY_SYX_LEN);
}

void DeviceManager::slotSysexRx(QByteArray& bytes)
{
    // Every received sysex is decoded, but only a firmware status stops the query schedule; any
    // other message leaves it running.
    SysexData data(bytes);
    data.process();
    int build;
    bool intact;
    QString version;
    if (data.firmwareStatus(build, intact, version)) {
        fwQueryTimer->stop();
        emit sigFirmwareStatus(build, intact, version);
    }
    qCDebug(lcDevice, "********** sysex rx *********** [%d]", int(bytes.size()));
}

void DeviceManager::slotStandalone(int state, int save)
{
    char* out;
    int len;
    // out and len are read only when the builder returns 1; on 0 nothing is emitted.
    if (t_device_standalone(&out, &len, state, save))
        emit sigSysex(out, len);
}

void DeviceManager::slotTether(int state, int save)
{
    char* out;
    int len;
    if (t_device_tether(&out, &len, state, save))
        emit sigSysex(out, len);
}

void DeviceManager::updateStandalone(StandaloneImage& image)
{
    // A zero result sends neither upload.
    if (!firmware_compatable())
        return;
    // A builder that had to cut its message has logged it; a cut image is never sent, and the settings
    // do not go out without it.
    if (!send_standalone_image(image.imageRaw(), image.sceneCount()))
        return;
    // The settings builder writes into the same encoder buffer, so the image has to be emitted
    // before the settings are built.
    emit sigSysex(reinterpret_cast<char*>(midi_sysex_data()), midi_sysex_len());
    if (!send_standalone_settings(image.settingsRaw(), image.settingsLen()))
        return;
    emit sigSysex(reinterpret_cast<char*>(midi_sysex_data()), midi_sysex_len());
}

void DeviceManager::appQuitting()
{
    // Standalone goes first, then the tether is ended.
    slotStandalone(1, 0);
    slotTether(0, 0);
    // Before the editor's ports go: a MIDI server that changes its graph (as their release does) may skip
    // the device's client in that cycle, and what the cycle carried to it is lost.
    if (!MidiBackend::instance().flushSysex(kQuitFlushMs))
        qCWarning(lcDevice, "the device's quit commands had not left after %d ms", kQuitFlushMs);
}

void DeviceManager::sendMidiTriple(int status, int data1, int data2)
{
    MidiPacket packet;
    packet.length = 3;
    // Only the low 8 bits are kept, so 300 is sent as 44.
    packet.data[0] = static_cast<quint8>(status & 0xFF);
    packet.data[1] = static_cast<quint8>(data1 & 0xFF);
    packet.data[2] = static_cast<quint8>(data2 & 0xFF);
    emit sigMidiPacket(&packet);
}

void DeviceManager::slotMidiPacket(MidiPacket* packet)
{
    // Only complete 3-byte control changes with status 0xB0 are handled.
    if (!packet || packet->length != 3 || packet->data[0] != 0xB0)
        return;
    const int controller = packet->data[1];
    if (controller < 40 || controller > 79)
        return;
    // Because 40 is a multiple of 4, the low two bits give the corner within each group:
    // controller 45 is group (45 - 40) / 4 = 1, pad 1, and corner 45 & 3 = 1.
    const int corner = controller & 3;
    const int val = packet->data[2];
    // Groups of four controllers from 40 up alternate between pads 6..10 and 1..5.
    switch ((controller - 40) / 4) {
    case 0:
        emit sigPadCorner6(corner, val);
        break;
    case 1:
        emit sigPadCorner1(corner, val);
        break;
    case 2:
        emit sigPadCorner7(corner, val);
        break;
    case 3:
        emit sigPadCorner2(corner, val);
        break;
    case 4:
        emit sigPadCorner8(corner, val);
        break;
    case 5:
        emit sigPadCorner3(corner, val);
        break;
    case 6:
        emit sigPadCorner9(corner, val);
        break;
    case 7:
        emit sigPadCorner4(corner, val);
        break;
    case 8:
        emit sigPadCorner10(corner, val);
        break;
    case 9:
        emit sigPadCorner5(corner, val);
        break;
    }
}

void DeviceManager::slotDisplayStr(QString str)
{
    for (int i = 0; i < 4; ++i) {
        // Strings shorter than four characters are padded with spaces (0x20), and characters after
        // the fourth are not sent. toLatin1 gives 0 for a character outside Latin-1. The
        // characters go to controllers 50 to 53.
        const int ch = i < str.size() ? static_cast<unsigned char>(str.at(i).toLatin1()) : 0x20;
        sendMidiTriple(0xB0, 50 + i, ch);
    }
}

const char* DeviceManager::sigPadCorner(int n)
{
    // The leading '2' is the prefix that Qt's SIGNAL() macro adds, so these strings can be passed
    // to string-based connect. Pad n's signature is at index n - 1.
    static const char* const signatures[] = {
        "2sigPadCorner1(int,int)",  "2sigPadCorner2(int,int)", "2sigPadCorner3(int,int)",
        "2sigPadCorner4(int,int)",  "2sigPadCorner5(int,int)", "2sigPadCorner6(int,int)",
        "2sigPadCorner7(int,int)",  "2sigPadCorner8(int,int)", "2sigPadCorner9(int,int)",
        "2sigPadCorner10(int,int)",
    };
    return n >= 1 && n <= 10 ? signatures[n - 1] : nullptr;
}
