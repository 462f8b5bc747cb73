#pragma once

// The engine's copy of the selected scene, in plain records whose fields the scene's value leaves write
// through the pointers the Host registers in them (TreeItem::boundInt and boundDouble).

// One modline's parameters. Shape is the curve code: 0 linear, 1 sine, 2 cosine, 3 exponential,
// 4 logarithmic, anything else linear.
struct HMODLINE
{
    double Gain = 0;
    int Max = 0;
    int Min = 0;
    int Offset = 0;
    int Smooth = 0;
    int Shape = 0;
};

// One voice's settings.
struct HVOICE
{
    int Bank = 0;
    int Bend_Range = 0;
    int Channel = 0;
    int Program_Change = 0;
    int Transpose = 0;
};

// One key's notes, -1 for no note.
struct HSTKEY
{
    int Note_1 = -1;
    int Note_2 = -1;
    int Note_3 = -1;
    int Note_4 = -1;
    int Note_5 = -1;
};
