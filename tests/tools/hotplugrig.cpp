/*
 * Builds the editor's device link on a private JACK server and checks it as simulated devices are
 * started and stopped. start() brings up the server, installs the JACK MidiBackend and opens a
 * probe client for inspecting ports. It then creates the port manager, the device manager and the
 * three access points, connects their signals and attaches signal spies to them. stop() releases
 * these in roughly the reverse order and closes the probe before the server. The expect checks
 * wait with QTest::qWaitFor, which keeps events flowing, and return an empty text on success or a
 * description of what they saw.
 */
#include "hotplugrig.h"

#include "deviceioentry.h"
#include "midibackend.h"

#include <QtTest>

#include <jack/jack.h>

namespace {

// The single timeout used by every wait in the checks below.
constexpr int kWaitMs = 10000;

// One probe client for the whole program, kept in a function-level static so that the static
// jackPorts() and jackConnections() can use it.
jack_client_t*& probe()
{
    static jack_client_t* client = nullptr;
    return client;
}

} // namespace

HotplugRig::~HotplugRig()
{
    stop();
}

QString HotplugRig::start()
{
    // The server must be up before the backend is created, since the backend has to reach it.
    if (!m_server.start())
        return m_server.error();
    std::unique_ptr<MidiBackend> backend = MidiBackend::create(QStringLiteral("jack"));
    if (!backend)
        return QStringLiteral("the JACK backend does not reach the test's server");
    MidiBackend::install(std::move(backend));
    // Opened once, so that counting ports later does not itself change the setup.
    jack_status_t status;
    // JackNoStartServer makes the open fail rather than start some other server when the test's
    // own server is not there.
    probe() = jack_client_open("tarsin-probe", JackNoStartServer, &status);
    if (!probe())
        return QStringLiteral("the probe client cannot open");
    jack_activate(probe());

    m_ports = std::make_unique<MidiPortManager>();
    m_device = std::make_unique<DeviceManager>();
    m_in = std::make_unique<MidiAPdeviceIn>();
    m_out = std::make_unique<MidiAPdeviceOut>();
    m_general = std::make_unique<MidiAPout>();
    QObject::connect(m_in.get(), SIGNAL(sigConnected()), m_device.get(), SLOT(slotConnected()));
    QObject::connect(m_in.get(), SIGNAL(sigSysexRx(QByteArray&)), m_device.get(),
                     SLOT(slotSysexRx(QByteArray&)));
    QObject::connect(m_device.get(), SIGNAL(sigSysex(char*, int)), m_out.get(),
                     SLOT(slotSysexTx(char*, int)));
    // The spies are attached before m_ports->start(), so signals caused by the first port scan are
    // recorded.
    m_status = std::make_unique<QSignalSpy>(m_device.get(), SIGNAL(sigFirmwareStatus(int, bool, QString)));
    m_controllers = std::make_unique<QSignalSpy>(m_in.get(), SIGNAL(sigMidiControllerRx(int, int, int)));
    m_connected = std::make_unique<QSignalSpy>(m_in.get(), SIGNAL(sigConnected()));
    m_ports->start();
    return QString();
}

void HotplugRig::stop()
{
    // The spies are destroyed first, because they watch m_in and m_device.
    m_connected.reset();
    m_controllers.reset();
    m_status.reset();
    m_general.reset();
    m_out.reset();
    m_in.reset();
    m_device.reset();
    m_ports.reset();
    // The probe is closed while the server is still running.
    if (probe()) {
        jack_client_close(probe());
        probe() = nullptr;
    }
    m_server.stop();
}

QString HotplugRig::plugIn(SimProcess& sim, const QString& name, int build)
{
    // Clearing m_connected here means expectConnected() waits for a sigConnected that comes after
    // this plug-in.
    m_connected->clear();
    QString error;
    if (!sim.start({"--name", name, "--build", QString::number(build)}, &error))
        return error;
    return QString();
}

void HotplugRig::markReconnection()
{
    m_connected->clear();
}

QString HotplugRig::clientOf(const DeviceIOEntry* entry)
{
    // A port of 0 counts as not open. Otherwise the client is the first space-separated word of
    // sysName; for example "sim-a out" gives "sim-a".
    if (entry == nullptr || entry->port == 0)
        return QString();
    return entry->sysName.section(QLatin1Char(' '), 0, 0);
}

QString HotplugRig::inputClient() const
{
    return clientOf(m_in->connectedPort);
}

QString HotplugRig::outputClient() const
{
    return clientOf(m_out->connectedPort);
}

QString HotplugRig::expectConnected(const QString& name)
{
    // The entries of a device that is gone may still look connected until the lists follow: wait for the
    // reconnection itself.
    const bool connected = QTest::qWaitFor(
        [&] {
            // All three access points must name the client, and at least one sigConnected must
            // have come since the last clear.
            return !m_connected->isEmpty() && inputClient() == name && outputClient() == name &&
                   clientOf(m_general->connectedPort) == name;
        },
        kWaitMs);
    if (!connected)
        return QStringLiteral(
                   "not reconnected to %1: %2 reconnections; input [%3], output [%4], general [%5]")
            .arg(name)
            .arg(m_connected->count())
            .arg(inputClient(), outputClient(), clientOf(m_general->connectedPort));
    // An active query timer shows that the reconnection armed the firmware check again.
    if (!m_device->queryTimer()->isActive())
        return QStringLiteral("the reconnection to %1 did not restart the firmware check").arg(name);
    return QString();
}

QString HotplugRig::expectRoundTrip(int build)
{
    // Clearing the spy makes only the reply to this query count.
    m_status->clear();
    m_device->slotFwQueryTimeout(); // the query the schedule sends, without waiting for its timer
    if (!QTest::qWaitFor([&] { return !m_status->isEmpty(); }, kWaitMs))
        return QStringLiteral("no firmware status came back");
    // The first argument of the first recorded signal is the reported build.
    const int reported = m_status->first().first().toInt();
    if (reported != build)
        return QStringLiteral("firmware status of build %1, expected %2").arg(reported).arg(build);
    return QString();
}

QString HotplugRig::expectDirections(SimProcess& inSim, SimProcess& outSim)
{
    // Older output is discarded, so the search below only sees lines printed after the query.
    outSim.pendingLines();
    m_device->slotFwQueryTimeout();
    QString line;
    do
        line = outSim.nextLine();
    while (!line.isEmpty() && line != QLatin1String("firmware-query"));
    // An empty line means the wait ran out, or outSim ended, before any firmware-query line came.
    if (line.isEmpty())
        return QStringLiteral("the query did not reach the device on the output");
    m_controllers->clear();
    // This line goes to inSim's standard input. Any controller message the device input then emits
    // is enough to pass.
    inSim.write("0 1 top 100\n");
    if (!QTest::qWaitFor([&] { return !m_controllers->isEmpty(); }, kWaitMs))
        return QStringLiteral("nothing came in from the device on the input");
    return QString();
}

QString HotplugRig::expectDevices(int devices)
{
    const auto listed = [devices] {
        // All four lists must hold exactly `devices` entries each.
        return MidiPortManager::device_source_list.size() == devices &&
               MidiPortManager::device_destination_list.size() == devices &&
               MidiPortManager::port_source_list.size() == devices &&
               MidiPortManager::port_destination_list.size() == devices;
    };
    if (!QTest::qWaitFor(listed, kWaitMs))
        return QStringLiteral("the port lists hold %1, %2, %3, %4 entries, expected %5 each")
            .arg(MidiPortManager::device_source_list.size())
            .arg(MidiPortManager::device_destination_list.size())
            .arg(MidiPortManager::port_source_list.size())
            .arg(MidiPortManager::port_destination_list.size())
            .arg(devices);
    // With no devices left, none of the three access points may still point at an entry.
    if (devices == 0 && (m_in->connectedPort || m_out->connectedPort || m_general->connectedPort))
        return QStringLiteral("an access point still holds an entry of a device that is gone");
    return QString();
}

int HotplugRig::endpointCount() const
{
    // Sources and destinations are added together.
    MidiBackend& midi = MidiBackend::instance();
    return int(midi.sources().size() + midi.destinations().size());
}

int HotplugRig::ownPortCount() const
{
    // The anchored pattern matches only ports whose full name begins with the client name
    // tarsin-editor.
    return int(jackPorts(QStringLiteral("^tarsin-editor:")).size());
}

QStringList HotplugRig::jackPorts(const QString& pattern)
{
    const char** names = jack_get_ports(probe(), pattern.toUtf8().constData(), nullptr, 0);
    QStringList ports;
    for (const char** n = names; n != nullptr && *n != nullptr; ++n)
        ports << QString::fromUtf8(*n);
    jack_free(names);
    ports.sort();
    return ports;
}

QStringList HotplugRig::jackConnections(const QString& port)
{
    // A port name the probe cannot find gives an empty list.
    jack_port_t* p = jack_port_by_name(probe(), port.toUtf8().constData());
    const char** names = p ? jack_port_get_all_connections(probe(), p) : nullptr;
    QStringList connections;
    for (const char** n = names; n != nullptr && *n != nullptr; ++n)
        connections << QString::fromUtf8(*n);
    jack_free(names);
    connections.sort();
    return connections;
}
