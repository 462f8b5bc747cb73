#!/usr/bin/env bash
# Runs one command in a real X window: starts a private Xvfb on a free display, runs the command there on
# Qt's xcb platform, and ends the server by its process id whatever the command does.
#   xvfbrun.sh <command> [args...]
# TARSIN_XVFB_SCREEN gives the screen's size (by default 1280x1024), and TARSIN_XFT_DPI the desktop's
# font resolution as a desktop sets it (the resource Xft.dpi, from which Qt takes its scale factor).
set -u
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A server resets when its last client leaves, which would drop the resources set below with xrdb's exit.
keep=()
[ -n "${TARSIN_XFT_DPI:-}" ] && keep=(-noreset)
Xvfb -displayfd 3 "${keep[@]}" -nolisten tcp -screen 0 "${TARSIN_XVFB_SCREEN:-1280x1024}x24" \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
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

mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" "$@"
