// The length of a MIDI message from its status byte, the one answer every receive path uses.

#include "midimessage.h"

#include <QTest>

class TestMidiMessage : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a status byte with the length it should give. Bytes below 0x80 are data bytes
    // and give 0. For channel messages only the high nibble decides: 8x, 9x, Ax, Bx and Ex give 3,
    // and Cx and Dx give 2. For system bytes from F0 up, the whole byte decides.
    void lengthFromStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("length");

        QTest::newRow("data byte 00") << 0x00 << 0;
        QTest::newRow("data byte 7F") << 0x7F << 0;
        QTest::newRow("note off 80") << 0x80 << 3;
        QTest::newRow("note off 8F") << 0x8F << 3;
        QTest::newRow("note on 95") << 0x95 << 3;
        QTest::newRow("poly pressure A0") << 0xA0 << 3;
        QTest::newRow("control change BF") << 0xBF << 3;
        QTest::newRow("program change C0") << 0xC0 << 2;
        QTest::newRow("program change CF") << 0xCF << 2;
        QTest::newRow("channel pressure D3") << 0xD3 << 2;
        QTest::newRow("pitch bend E0") << 0xE0 << 3;
        QTest::newRow("pitch bend EF") << 0xEF << 3;
        // 0xF0 gives 0, the same as a data byte, because a sysex message has no fixed length. The
        // F7 byte that ends it marks its end.
        QTest::newRow("sysex start F0: runs to its F7") << 0xF0 << 0;
        QTest::newRow("time code F1") << 0xF1 << 2;
        QTest::newRow("song position F2") << 0xF2 << 3;
        QTest::newRow("song select F3") << 0xF3 << 2;
        QTest::newRow("undefined F4") << 0xF4 << 1;
        QTest::newRow("undefined F5") << 0xF5 << 1;
        QTest::newRow("tune request F6") << 0xF6 << 1;
        QTest::newRow("sysex end F7 alone") << 0xF7 << 1;
        QTest::newRow("clock F8") << 0xF8 << 1;
        QTest::newRow("undefined real-time F9") << 0xF9 << 1;
        QTest::newRow("start FA") << 0xFA << 1;
        QTest::newRow("undefined real-time FD") << 0xFD << 1;
        QTest::newRow("active sensing FE") << 0xFE << 1;
        QTest::newRow("reset FF") << 0xFF << 1;
    }

    void lengthFromStatus()
    {
        QFETCH(int, status);
        QFETCH(int, length);
        // The int column is narrowed to quint8 before the call, so the rows only make sense for
        // values 0x00 to 0xFF.
        QCOMPARE(midiMessageLength(quint8(status)), length);
    }
};

QTEST_GUILESS_MAIN(TestMidiMessage)
#include "tst_midimessage.moc"
