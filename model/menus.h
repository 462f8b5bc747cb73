#pragma once

#include "menu.h"

// The system's seven menu vocabularies as process-wide tables. They exist, empty, from program start;
// constructing a Menus fills them. Only the first construction in a process fills them: a second fill
// would show every label twice, so later constructions (a second window, or a test that needs the tables)
// leave them as they are.
class Menus
{
public:
    Menus();

    // True once the tables have been filled in this process.
    static bool filled();

    static Menu sourceMenu;
    static Menu noteModeMenu;
    static Menu tableMenu;
    static Menu destinationMenu;
    static Menu initModeMenu;
    static Menu displayMenu;
    static Menu keySafety;

private:
    static bool s_filled;
};
