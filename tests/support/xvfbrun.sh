#!/usr/bin/env bash
# Runs one command in a real X window: starts a private Xvfb on a free display, runs the command there on
# Qt's xcb platform, and ends the server by its process id whatever the command does.
#   xvfbrun.sh <command> [args...]
# TARSIN_XVFB_SCREEN gives the screen's size (by default 1280x1024), and TARSIN_XFT_DPI the desktop's
# font resolution as a desktop sets it (the resource Xft.dpi, from which Qt takes its scale factor), and
# TARSIN_WINDOW_MANAGER=openbox runs that window manager on the display, as a desktop does: it frames, places
# and stacks the windows, which a bare server leaves where the program puts them.
set -u
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A server resets when its last client leaves, which would drop the resources set below with xrdb's exit,
# and would refuse a window manager that connects while an earlier look at the root window disconnects.
keep=()
[ -n "${TARSIN_XFT_DPI:-}${TARSIN_WINDOW_MANAGER:-}" ] && keep=(-noreset)
Xvfb -displayfd 3 "${keep[@]}" -nolisten tcp -screen 0 "${TARSIN_XVFB_SCREEN:-1280x1024}x24" \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
# On a loaded machine a server may take long to find a free display: wait while it is alive, bounded
# only against a server that hangs.
for _ in $(seq 1200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:"; cat "$work/xvfb.log"
    exit 1
fi

if [ -n "${TARSIN_XFT_DPI:-}" ]; then
    command -v xrdb >/dev/null || { echo "xrdb is not installed"; exit 1; }
    printf 'Xft.dpi: %s\n' "$TARSIN_XFT_DPI" | DISPLAY=":$(cat "$work/display")" xrdb -nocpp -merge - ||
        { echo "xrdb could not set Xft.dpi"; exit 1; }
fi

case "${TARSIN_WINDOW_MANAGER:-}" in
"") ;;
openbox)
    command -v openbox >/dev/null || { echo "openbox is not installed"; exit 1; }
    command -v xprop >/dev/null || { echo "xprop is not installed (Debian package x11-utils)"; exit 1; }
    # A configuration of our own, so that neither the user's nor the system's changes how windows are
    # placed: new windows in the middle of the free room, a click focuses and raises.
    mkdir -p "$work/wm"
    cat >"$work/wm/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme><name>Clearlooks</name></theme>
  <desktops><number>1</number></desktops>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
XML
    DISPLAY=":$(cat "$work/display")" HOME="$work/wm" XDG_CONFIG_HOME="$work/wm" XDG_CACHE_HOME="$work/wm" \
        openbox --sm-disable --config-file "$work/wm/rc.xml" >"$work/wm.log" 2>&1 &
    wm_pid=$!
    # It manages the screen once it has announced itself on the root window; a loaded machine may take a
    # while to start it.
    for _ in $(seq 300); do
        DISPLAY=":$(cat "$work/display")" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
            grep -q 'window id' && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! DISPLAY=":$(cat "$work/display")" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
        grep -q 'window id'; then
        echo "openbox did not take the screen:"; cat "$work/wm.log"
        exit 1
    fi
    ;;
*)
    echo "unknown window manager: $TARSIN_WINDOW_MANAGER"; exit 1 ;;
esac

mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" "$@"
