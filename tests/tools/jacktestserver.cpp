/*
 * Runs a private jackd for one test process and points this process's JACK clients at it. start()
 * finds jackd, names the server after the process id, exports that name as JACK_DEFAULT_SERVER and
 * launches the dummy driver without real-time. It then polls with a probe client until the server
 * answers or jackd exits. stop() terminates jackd, escalating to kill, and the destructor calls
 * it.
 */
#include "jacktestserver.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <jack/jack.h>

namespace {

bool serverAnswers()
{
    jack_status_t status{};
    // JackNoStartServer keeps the probe from launching a server of its own, so success means the
    // test's jackd is up.
    jack_client_t* client = jack_client_open("tarsin-test-probe", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

void quietJackErrors(const char*) {}

} // namespace

bool JackTestServer::start(QString* error)
{
    const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
    if (jackd.isEmpty()) {
        *error = QStringLiteral("jackd is not installed");
        return false;
    }
    // The process id keeps concurrent test processes on distinct server names.
    m_name = QStringLiteral("tarsin-test-%1").arg(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", m_name.toUtf8());
    // The probe fails until the server is up; its complaints are expected.
    jack_set_error_function(quietJackErrors);

    m_jackd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_jackd.setStandardOutputFile(QProcess::nullDevice());
    m_jackd.start(jackd, {"-n", m_name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"});
    if (!m_jackd.waitForStarted(5000)) {
        *error = QStringLiteral("jackd did not start: %1").arg(m_jackd.errorString());
        return false;
    }
    // The wait also ends if jackd exits; the second state check turns that early end into a
    // failure.
    if (!QTest::qWaitFor([this] { return m_jackd.state() != QProcess::Running || serverAnswers(); }, 15000) ||
        m_jackd.state() != QProcess::Running) {
        *error = QStringLiteral("the JACK server does not answer");
        stop();
        return false;
    }
    return true;
}

void JackTestServer::stop()
{
    if (m_jackd.state() == QProcess::NotRunning)
        return;
    m_jackd.terminate();
    // jackd gets five seconds to quit on terminate before it is killed.
    if (!m_jackd.waitForFinished(5000)) {
        m_jackd.kill();
        m_jackd.waitForFinished(2000);
    }
}
