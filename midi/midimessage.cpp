#include "midimessage.h"

int midiMessageLength(quint8 status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xF0) {
        const quint8 kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    }
    switch (status) {
    case 0xF0:
        return 0;
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        // F4 and F5 are undefined and carry no data bytes that could be told apart from stray ones.
        return 1;
    }
}
