#!/usr/bin/env bash
# Starts the form editor on a virtual display with our plug-in folder on its plug-in path and checks, from
# its plug-in log, that it loaded the plug-in, and from its widget box (read by a small preloaded probe,
# which then ends the editor) that it offers every class of the plug-in. The display and the editor are
# ended by their process ids.
#   designerloads.sh <plug-in folder> <probe library> <class>...
set -u
plugins=$1
probe=$2
shift 2
classes=("$@")

designer="$(qmake6 -query QT_INSTALL_BINS 2>/dev/null)/designer"
if [ ! -x "$designer" ]; then
    echo "the form editor is not installed ($designer)"
    exit 1
fi
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
designer_pid=
cleanup() {
    [ -n "$designer_pid" ] && kill "$designer_pid" 2>/dev/null && wait "$designer_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Let the server pick a free display and tell us its number.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:"; cat "$work/xvfb.log"
    exit 1
fi

# A private home keeps the editor's settings (and any remembered plug-in state) out of the user's.
mkdir -p "$work/home"
env -u QT_QPA_PLATFORM -u QT_LOGGING_RULES HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work" DISPLAY=":$(cat "$work/display")" QT_PLUGIN_PATH="$plugins" QT_DEBUG_PLUGINS=1 \
    LD_PRELOAD="$probe" "$designer" >"$work/designer.log" 2>&1 &
designer_pid=$!

plugin_file="$plugins/designer/libuxtoolsplugin.so"
# Bounded twice over: the probe gives up after a minute, and so does this wait.
for _ in $(seq 900); do
    kill -0 "$designer_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$designer_pid" 2>/dev/null; then
    echo "the form editor did not finish; its log:"
    cat "$work/designer.log"
    exit 1
fi
wait "$designer_pid"
designer_pid=

fail() {
    echo "$1; the form editor's log:"
    cat "$work/designer.log"
    exit 1
}
grep -qF "\"$plugin_file\" loaded library" "$work/designer.log" || fail "the plug-in was not loaded"
offered=$(sed -n 's/^offered //p' "$work/designer.log" | tr '\n' ' ')
[ "$offered" = "${classes[*]} " ] || fail "offered [$offered], expected [${classes[*]} ]"
echo "loaded $plugin_file; offered: $offered"
exit 0
