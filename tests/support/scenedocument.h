/*
 * Builds the text of a preset document with 128 scenes, each made from its number by scene(n), and
 * the setlist entries that go with it. text() writes the scenes under pattrstorage/slots, keyed
 * "1" to "128", next to a fixed Input_Settings block, through JsonWriter, while setlist() gives
 * the matching position lines.
 */
#pragma once

// A preset document as a user with a full device has it: 128 distinct scenes, each with every setting the
// standalone image compiles, and the setlist that plays them all in order.

#include "jsonwriter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace SceneDocument {

// Every setting is wrapped in a one-element list, the shape the document stores its values in.
inline QVariantList one(const QVariant& v)
{
    return QVariantList{v};
}

inline QVariantMap scene(int n)
{
    static const char* const lines[] = {"AftTch",    "Bend",     "CC1",    "CC2",  "Pan",
                                        "PlyAftTch", "Velocity", "Volume", "XFade"};
    QVariantMap destinations;
    for (const char* line : lines) {
        // Values vary with n so that neighbouring scenes differ: for n=5 Gain is 1.25 (5 % 4 = 1,
        // times 0.25, plus 1.0), Offset 5 and Smooth 5, while n=4 gives Gain 1.0.
        destinations.insert(QStringLiteral("%1_Modline::").arg(QLatin1String(line)),
                            QVariantMap{{"Gain", one(1.0 + n % 4 * 0.25)},
                                        {"Max", one(127)},
                                        {"Min", one(0)},
                                        {"Offset", one(n % 20)},
                                        {"Smooth", one(n % 8)},
                                        {"Source_A", one("+Velocity")},
                                        {"Source_B", one("Off")},
                                        {"Table", one("1 Lin")}});
    }
    destinations.insert("CtlNum1", one(1));
    destinations.insert("CtlNum2", one(64));
    QVariantMap s{{"name", one(QStringLiteral("Scene %1").arg(n))},
                  {"Destinations::", destinations},
                  {"Foot_Mode", one("Multi Key")},
                  {"Note_Mode", one("Normal")}};
    for (int d = 1; d <= 4; ++d)
        s.insert(QStringLiteral("Display_Slot_%1").arg(d), one("A"));
    for (int k = 1; k <= 13; ++k) {
        QVariantMap notes;
        for (int m = 1; m <= 5; ++m)
            notes.insert(QStringLiteral("Note_%1").arg(m), one(m == 5 ? -1 : 36 + k + m));
        s.insert(QStringLiteral("Key_%1::").arg(k), notes);
    }
    // Both voices get the same settings; Program_Change follows n, so scene 128 stores 128.
    for (const char* voice : {"Voice_Settings_A::", "Voice_Settings_B::"}) {
        s.insert(voice, QVariantMap{{"Bank", one(0)},
                                    {"Bend_Range", one(2)},
                                    {"Channel", one(0)},
                                    {"Enable_Program_Change", one(1)},
                                    {"Program_Change", one(n)},
                                    {"Transpose", one(0)},
                                    {"Note_Mode", one("Legato")}});
    }
    return s;
}

inline QByteArray text()
{
    QVariantMap scenes;
    // QVariantMap sorts its keys as strings, so "10" comes before "2".
    for (int n = 1; n <= 128; ++n)
        scenes.insert(QString::number(n), scene(n));
    QVariantMap inputSettings{{"Global_Sensitivity", one(50)},
                              {"Select_Sensitivity", one(50)},
                              {"On_Threshold", one(10)},
                              {"Off_Threshold", one(5)}};
    QByteArray out;
    JsonWriter::write(
        QVariantMap{{"pattrstorage", QVariantMap{{"Input_Settings", inputSettings}, {"slots", scenes}}}},
        out);
    return out;
}

// Position, slot number and name of every scene, one entry per setlist position.
inline QList<QString> setlist()
{
    QList<QString> entries;
    // For n=1 the entry is "0 1 Scene 1": the position counts from 0, and the slot and the name
    // follow n.
    for (int n = 1; n <= 128; ++n)
        entries.append(QStringLiteral("%1 %2 Scene %2").arg(n - 1).arg(n));
    return entries;
}

} // namespace SceneDocument
