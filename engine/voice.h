#pragma once

#include "hostrecords.h"

#include <QObject>

class Destinations_Out;
class Host;
class Key_Dest_Modline;

// One of the two voices that play every key: routes the values of key cooking through the voice's
// modlines to their destinations. Of the destinations only Velocity has an effect: it sets the velocity
// of the notes the voice plays.
class Voice : public QObject
{
    Q_OBJECT

public:
    // Source ids, the numbers of the source menu that the engine feeds.
    enum Source
    {
        PlusVelocity = 2,
        MinusVelocity = 3
    };

    Voice(Host* host, HVOICE* settings);
    ~Voice() override;

    // Looks up the front panel's modline forms (frontPanel may be null).
    void init(int index, QObject* frontPanel);

    void process_modline(int source, double x);
    void plus_velocity_source(double x) { process_modline(PlusVelocity, x); }
    // Carries the inverted velocity at a key-on and the inverted pressure while a key is on.
    void minus_pressure_source(double x) { process_modline(MinusVelocity, x); }

    void afttch_dest(double x);
    void bend_dest(double x);
    void cc1_dest(double x);
    void cc2_dest(double x);
    void pan_dest(double x);
    void plyafttch_dest(double x);
    void velocity_dest(double x);
    void volume_dest(double x);
    void xfade_dest(double x);

    Host* host;
    HVOICE* settings;
    int noteMode = -1;
    int sourceAftTch = -1;
    int sourceBend = -1;
    int sourceCC1 = -1;
    int sourceCC2 = -1;
    int sourcePan = -1;
    int sourcePlyAftTch = -1;
    int sourceVelocity = -1;
    int sourceVolume = -1;
    int sourceXFade = -1;
    int voiceIndex = 0;
    Destinations_Out* out = nullptr;
    Key_Dest_Modline* velocityModline;
    Key_Dest_Modline* bendModline;
    Key_Dest_Modline* volumeModline;
    Key_Dest_Modline* xfadeModline;
    Key_Dest_Modline* panModline;
    Key_Dest_Modline* cc1Modline;
    Key_Dest_Modline* cc2Modline;
    Key_Dest_Modline* afttchModline;
    Key_Dest_Modline* plyafttchModline;
};
