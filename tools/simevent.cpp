/*
 * Turns a recorded SimEvent into one line of text: the kind's name, then the fields that kind uses
 * as key=value pairs, with raw bytes shown in lowercase hexadecimal.
 */
#include "simevent.h"

#include <QStringList>

namespace {

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Shared by the three mode commands, giving for example "tether state=1 save=0 count=3".
QString commandText(const char* name, const SimEvent& e)
{
    return QStringLiteral("%1 state=%2 save=%3 count=%4")
        .arg(QLatin1String(name))
        .arg(e.state)
        .arg(e.save)
        .arg(e.count);
}

} // namespace

QString SimEvent::describe() const
{
    switch (kind) {
    case FirmwareQuery:
        return QStringLiteral("firmware-query");
    case Standalone:
        return commandText("standalone", *this);
    case Tether:
        return commandText("tether", *this);
    case NavTether:
        return commandText("nav-tether", *this);
    // Each scene becomes one hex record and the records are joined by commas, so an upload with no
    // scenes ends in "records=".
    case Image: {
        QStringList records;
        for (const QByteArray& scene : scenes)
            records << hex(scene);
        return QStringLiteral("image count=%1 scenes=%2 records=%3")
            .arg(count)
            .arg(scenes.size())
            .arg(records.join(QLatin1Char(',')));
    }
    case Settings:
        return QStringLiteral("settings count=%1 block=%2").arg(count).arg(hex(settings));
    case Firmware:
        return QStringLiteral("firmware packets=%1 bytes=%2 build=%3 intact=%4 version=%5")
            .arg(packets)
            .arg(bytes.size())
            .arg(build)
            .arg(intact ? 1 : 0)
            .arg(version);
    case ExpanderMidi:
        return QStringLiteral("expander %1").arg(hex(bytes));
    // Rejected, and any value outside the enum, falls out of the switch to the rejection line
    // below.
    case Rejected:
        break;
    }
    return QStringLiteral("rejected bytes=%1 reason=%2").arg(bytes.size()).arg(reason);
}
