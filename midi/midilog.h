#pragma once

#include <QLoggingCategory>

// The MIDI layer's debug lines. Off unless QT_LOGGING_RULES turns "tarsin.midi.debug" on; warnings always
// show.
Q_DECLARE_LOGGING_CATEGORY(lcMidi)
