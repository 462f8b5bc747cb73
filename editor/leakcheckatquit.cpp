// Built into the editor's programs and the window test programs under the sanitizers only (see
// cmake/TarsinWarnings.cmake).
//
// The leak check runs as the application object ends, not at the process's exit: by then every window and
// object of ours is gone, while Qt's D-Bus thread (the accessibility bridge and the global-menu check start
// it in every program on the X11 platform) still runs and holds its data. At exit Qt tears that thread
// down after main() has returned, racing the check, which then saw the thread's data as lost; telling it
// from a leak of ours took fully unwound allocation stacks, whose unwinding was a large share of the
// sanitized editor's time. The check here is the same check (it ends the process when it finds a leak),
// and the one at exit is then skipped: what it gives up are leaks made after the application object, in
// static destructors.
#include <QCoreApplication>

#include <sanitizer/lsan_interface.h>

namespace {

void checkLeaksAtQuit()
{
    __lsan_do_leak_check();
}

void addLeakCheck()
{
    qAddPostRoutine(checkLeaksAtQuit);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(addLeakCheck)
