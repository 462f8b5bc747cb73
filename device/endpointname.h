#pragma once

#include <QString>

// Display names of MIDI endpoints, built from the names of the endpoint, its entity and its device.

// The endpoint's own name, completed by its entity's and prefixed by its device's name where that adds
// something. An external endpoint of a device with a single entity is named after the device alone.
QString EndpointName(unsigned int endpoint, bool isExternal);

// The names of what the endpoint is connected to, joined with ", ", or else EndpointName(endpoint, false).
// Returns a newly allocated zero-terminated string in the local encoding; the caller frees it with delete[].
char* cm_get_full_endpoint_name(unsigned int endpoint);
