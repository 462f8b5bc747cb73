/*
 * Holds one key's sensor state, which release zeroes; keyOn only calls the mode switcher's
 * modeSwitchNormal.
 */
#include "hostkey.h"

#include "host.h"
#include "mode_switching_notesandleds.h"

HostKey::HostKey(Host* host, int index) : keyIndex(index), host(host) {}

void HostKey::keyOn()
{
    host->modeSwitching->modeSwitchNormal(true);
}

void HostKey::release()
{
    top = 0;
    bottom = 0;
    max = 0;
    on = false;
}
