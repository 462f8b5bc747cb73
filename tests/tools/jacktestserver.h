#pragma once

#include <QProcess>
#include <QString>

// A JACK server of the test's own (dummy driver, no real-time), under a name no other test uses, so that
// tests running side by side do not meet. It sets JACK_DEFAULT_SERVER for this process and its children.
class JackTestServer
{
public:
    ~JackTestServer() { stop(); }

    bool start(QString* error);
    void stop();
    QString name() const { return m_name; }

private:
    QProcess m_jackd;
    QString m_name;
};
