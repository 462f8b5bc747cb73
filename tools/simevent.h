#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One thing the simulated device received, in the order it arrived.
struct SimEvent
{
    enum Kind
    {
        FirmwareQuery, // type-0 packet: answered with the status reply
        Standalone,    // command 3
        Tether,        // command 4
        NavTether,     // command 8
        Image,         // command 0 with the scene records
        Settings,      // command 2 with the settings block
        Firmware,      // a firmware image: status packet, then blocks
        ExpanderMidi,  // a short message on the expander port
        Rejected,      // anything the device would not take
    };

    Kind kind = Rejected;
    QByteArray record;        // the 7-byte command record of a type-9 packet
    int state = 0;            // commands: record byte 2
    int save = 0;             // commands: record byte 3
    int count = 0;            // record byte 5: the scene count of the last upload
    QList<QByteArray> scenes; // Image: the 191-byte scene records in order
    QByteArray settings;      // Settings: the 15-byte block
    int packets = 0;          // Firmware: number of packets
    int build = 0;            // Firmware: build number in its status packet
    bool intact = false;      // Firmware: intact flag in its status packet
    QString version;          // Firmware: version text in its status packet
    QByteArray bytes;         // ExpanderMidi: the message; Rejected: what arrived
    QString reason;           // Rejected: why

    // One line of text: the kind's name, then key=value pairs with byte data in hexadecimal. tarsin-sim
    // prints these lines, so that a test or a user can read them back.
    QString describe() const;
};
