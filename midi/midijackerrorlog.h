#pragma once

#include <cstddef>

// libjack's error lines, for the log. libjack calls its error function on whichever thread failed, the
// process (real-time) thread included, where nothing may wait for a lock or allocate; a log line does both.
// So the error function only copies the line into a ring of fixed-size records that lives for the whole
// process (lock-free: a writer claims a record by a compare-and-swap of the write position and publishes it
// by the record's sequence number) and wakes the main thread through an eventfd, one write of eight bytes to
// the kernel. The main thread takes the lines out and logs them. A line longer than a record is cut; lines
// that find the ring full are lost, and how many is logged after the lines that made it.
class MidiJackErrorLog
{
public:
    static constexpr int kRecords = 64;
    static constexpr size_t kLineBytes = 256; // the terminating zero included

    // Main thread: makes report() libjack's error function, and has the lines logged from the main thread's
    // event loop (without one, they wait for drain()).
    static void install();
    // libjack's error function; any thread.
    static void report(const char* line);
    // Main thread: logs the lines reported so far.
    static void drain();
};
