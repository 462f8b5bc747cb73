// The port lists while the graph changes under a refresh: the backend's refresh point holds the editor's
// refresh once it has JACK's port list, while a device client registers a port, withdraws its ports or
// closes, until the editor has been told. The refresh that follows, which the change's setup-changed
// notification brings, shows the device as it is by then: every port of an active client, none of a
// client that is not active yet or that is closing. On a server of the test's own.

#include "jackserver.h"
#include "midijackbackend.h"

#include <QDeadlineTimer>
#include <QTest>

#include <jack/jack.h>
#include <unistd.h>

#include <functional>
#include <mutex>

namespace {

using Site = MidiJackBackend::RefreshSite;

// Runs an action once, at the editor's next refresh point, and records what the editor was told.
class RefreshSeam
{
public:
    static RefreshSeam& instance()
    {
        static RefreshSeam seam;
        return seam;
    }
    static void point(const MidiJackBackend* backend, Site site, const QString& name)
    {
        RefreshSeam& self = instance();
        if (backend != self.editor_)
            return;
        if (site == Site::Announced) {
            std::lock_guard<std::mutex> lock(self.mutex_);
            self.announced_.append(name);
            return;
        }
        if (!self.action_)
            return;
        const std::function<void()> action = std::move(self.action_);
        self.action_ = nullptr;
        action();
        self.ran_ = true;
    }
    void watch(const MidiJackBackend* editor)
    {
        editor_ = editor;
        action_ = nullptr;
        ran_ = false;
        std::lock_guard<std::mutex> lock(mutex_);
        announced_.clear();
    }
    void arm(std::function<void()> action) { action_ = std::move(action); }
    bool ran() const { return ran_; }
    // How often the editor has been told of `name` since watch().
    int announcements(const QString& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return int(announced_.count(name));
    }
    // Waits (inside the held refresh too, so without an event loop) until the editor has been told of
    // `name` `times` times since watch().
    bool waitForAnnouncement(const QString& name, int times)
    {
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (announced_.count(name) >= times)
                    return true;
            }
            ::usleep(500);
        }
        return false;
    }

private:
    const MidiJackBackend* editor_ = nullptr;
    std::function<void()> action_;
    bool ran_ = false;
    std::mutex mutex_;
    QStringList announced_;
};

// A device as a plain JACK client, whose activation the test chooses.
class DeviceClient
{
public:
    explicit DeviceClient(const QString& name) : name_(name) {}
    ~DeviceClient() { close(); }
    DeviceClient(const DeviceClient&) = delete;
    DeviceClient& operator=(const DeviceClient&) = delete;

    // Under exactly its name, which a client of that name that just closed may hold a little longer.
    bool open()
    {
        client_ = JackServer::retrying([this] {
            jack_status_t status;
            return jack_client_open(name_.toUtf8().constData(),
                                    JackOptions(JackNoStartServer | JackUseExactName), &status);
        });
        return client_ != nullptr;
    }
    bool addPort(const char* shortName)
    {
        return jack_port_register(client_, shortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0) != nullptr;
    }
    bool activate() { return jack_activate(client_) == 0; }
    bool deactivate() { return jack_deactivate(client_) == 0; }
    void close()
    {
        if (client_ != nullptr)
            jack_client_close(client_);
        client_ = nullptr;
    }
    QString port(const char* shortName) const { return name_ + QLatin1Char(':') + QLatin1String(shortName); }

private:
    QString name_;
    jack_client_t* client_ = nullptr;
};

// The sources the editor lists, as full JACK names; a refresh, as a setup-changed notification makes one.
QStringList listedSources(MidiJackBackend& editor)
{
    QStringList names;
    for (const MidiObjectRef source : editor.sources()) {
        const MidiObjectRef device = editor.entityDevice(editor.endpointEntity(source));
        names.append(editor.objectName(device) + QLatin1Char(':') + editor.objectName(source));
    }
    names.sort();
    return names;
}

} // namespace

class TestMidiJackRefresh : public QObject
{
    Q_OBJECT

private:
    JackServer jack;

private slots:
    void initTestCase()
    {
        if (!JackServer::installed())
            QSKIP("jackd is not installed (Debian package jackd2): the JACK refresh test cannot run here");
        QVERIFY2(jack.start(), qPrintable(jack.error()));
        MidiJackBackend::refreshPoint = &RefreshSeam::point;
    }

    void cleanupTestCase()
    {
        MidiJackBackend::refreshPoint = nullptr;
        jack.stop();
    }

    // One row per change that can meet a refresh between its port list and its announcements.
    void aChangeDuringARefreshCountsFromTheNext_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("listed");
        QTest::newRow("an active client registers a port") << "register" << true;
        QTest::newRow("a client not active yet registers a port") << "register inactive" << false;
        QTest::newRow("a client withdraws its port") << "deactivate" << false;
        QTest::newRow("a client closes and one of its name registers the port, not active yet")
            << "close and reopen" << false;
    }

    void aChangeDuringARefreshCountsFromTheNext()
    {
        QFETCH(QString, change);
        QFETCH(bool, listed);
        static int rows = 0;
        const QString deviceName = QStringLiteral("device-%1").arg(++rows);
        std::unique_ptr<MidiJackBackend> editor =
            JackServer::retrying([] { return MidiJackBackend::open(QStringLiteral("editor")); });
        QVERIFY(editor);
        RefreshSeam& seam = RefreshSeam::instance();
        seam.watch(editor.get());
        QCOMPARE(listedSources(*editor), QStringList()); // what was there before the editor came

        auto device = std::make_unique<DeviceClient>(deviceName);
        QVERIFY(device->open());
        const QString first = device->port("first");
        const QString late = device->port("late");
        // Announcements of a name, counted before the change that brings the next one.
        const auto toldOnceMore = [&seam](const QString& name, const std::function<bool()>& change) {
            const int before = seam.announcements(name);
            return change() && seam.waitForAnnouncement(name, before + 1);
        };
        QVERIFY(device->addPort("first"));
        const bool activeBefore = change != QLatin1String("register inactive");
        if (activeBefore) {
            if (change != QLatin1String("register"))
                QVERIFY(device->addPort("late"));
            QVERIFY(toldOnceMore(first, [&] { return device->activate(); }));
            const QStringList before = listedSources(*editor);
            QVERIFY2(before.contains(first), qPrintable(before.join(", ")));
        }

        bool told = false;
        if (change == QLatin1String("register")) {
            seam.arm([&] { told = toldOnceMore(late, [&] { return device->addPort("late"); }); });
        } else if (change == QLatin1String("register inactive")) {
            seam.arm([&] { told = device->addPort("late"); }); // nothing is announced yet
        } else if (change == QLatin1String("deactivate")) {
            seam.arm([&] { told = toldOnceMore(late, [&] { return device->deactivate(); }); });
        } else {
            seam.arm([&] {
                told = toldOnceMore(deviceName, [&] {
                    device->close();
                    return true;
                });
                told = told && toldOnceMore(deviceName, [&] {
                           device = std::make_unique<DeviceClient>(deviceName);
                           return device->open() && device->addPort("late");
                       });
            });
        }
        listedSources(*editor); // the refresh the change meets
        QVERIFY(seam.ran());
        QVERIFY2(told, "the change did not happen, or the editor was not told of it");

        const QStringList after = listedSources(*editor);
        QVERIFY2(after.contains(late) == listed, qPrintable(after.join(", ")));
        if (!listed) {
            // Once the device is active, all of it is there.
            if (change == QLatin1String("close and reopen"))
                QVERIFY(device->addPort("first"));
            const int firstBefore = seam.announcements(first);
            QVERIFY(toldOnceMore(late, [&] { return device->activate(); }));
            QVERIFY(seam.waitForAnnouncement(first, firstBefore + 1));
            QCOMPARE(listedSources(*editor), QStringList({first, late}));
        }
        device.reset();
        editor.reset();
    }
};

QTEST_GUILESS_MAIN(TestMidiJackRefresh)
#include "tst_midijackrefresh.moc"
