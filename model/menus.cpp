/*
 * Defines the seven process-wide menu tables and fills each from rows of the form number, blank,
 * label, the first time a Menus is built. A row's device number is separate from its place in the
 * list: a "---" row takes a list place but no number, so the rows after it sit further down than
 * their numbers say.
 */
#include "menus.h"

Menu Menus::sourceMenu;
Menu Menus::noteModeMenu;
Menu Menus::tableMenu;
Menu Menus::destinationMenu;
Menu Menus::initModeMenu;
Menu Menus::displayMenu;
Menu Menus::keySafety;
// Starts false in each process; the constructor sets it before filling, so the fill happens at
// most once.
bool Menus::s_filled = false;

bool Menus::filled()
{
    return s_filled;
}

Menus::Menus()
{
    if (s_filled)
        return;
    s_filled = true;

    sourceMenu << "1 Off"
               << "---"
               << "2 +Velocity"
               << "3 -Velocity"
               << "4 +Pressure"
               << "5 -Pressure"
               << "6 +Tilt"
               << "7 -Tilt"
               << "8 +KeyNum"
               << "9 -KeyNum"
               << "10 +Pedal"
               << "11 -Pedal";

    noteModeMenu << "1 Normal"
                 << "2 Legato"
                 << "3 Toggle"
                 << "4 Hold";

    // The digit in front of each curve name is part of the label the user sees.
    tableMenu << "1 1 Lin"
              << "2 2 Sin"
              << "3 3 Cos"
              << "4 4 Exponential"
              << "5 5 Logarithmic"
              << "6 6 DeadZone";

    // With two "---" rows, "X Set" is at place 15 of labels but mapIndexOf("X Set") gives 14,
    // while "None" at place 0 gives 1.
    destinationMenu << "1 None"
                    << "---"
                    << "2 Note Set"
                    << "3 Note Live"
                    << "4 CC"
                    << "5 Bank"
                    << "6 Program"
                    << "7 OSC"
                    << "8 Pitch Bend"
                    << "9 MMC"
                    << "10 AfterTouch"
                    << "11 Poly AfterTouch"
                    << "12 GarageBand"
                    << "13 HUI"
                    << "---"
                    << "14 X Set"
                    << "15 Y Set";

    // Numbers here run without gaps, so each label's number is its place in labels plus one.
    initModeMenu << "1 None"
                 << "2 Once"
                 << "3 Always";

    // The device's display cannot draw K, M, V, W and X, so they are missing. "1  " is the blank.
    displayMenu << "1  "
                << "2 -"
                << "3 _"
                << "4 0"
                << "5 1"
                << "6 2"
                << "7 3"
                << "8 4"
                << "9 5"
                << "10 6"
                << "11 7"
                << "12 8"
                << "13 9"
                << "---"
                << "14 A"
                << "15 B"
                << "16 C"
                << "17 D"
                << "18 E"
                << "19 F"
                << "20 G"
                << "21 H"
                << "22 I"
                << "23 J"
                << "24 L"
                << "25 N"
                << "26 O"
                << "27 P"
                << "28 Q"
                << "29 R"
                << "30 S"
                << "31 T"
                << "32 U"
                << "33 Y"
                << "34 Z";

    // Labels are matched exactly, so mapIndexOf("Single Key") gives 2 but "single key" gives 0.
    keySafety << "1 Multi Key"
              << "2 Single Key";
}
