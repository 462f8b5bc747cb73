/*
 * Defines the MIDI logging category, showing warnings and above by default.
 */
#include "midilog.h"

Q_LOGGING_CATEGORY(lcMidi, "tarsin.midi", QtWarningMsg)
