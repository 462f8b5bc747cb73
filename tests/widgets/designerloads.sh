#!/usr/bin/env bash
# Starts the form editor on a private virtual display with our plug-in folder on its plug-in path and checks,
# from its plug-in log, that it loaded the plug-in, and from its widget box (read by a small preloaded probe,
# which then ends the editor) that it offers every class of the plug-in.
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
xvfbrun="$(dirname "${BASH_SOURCE[0]}")/../support/xvfbrun.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private home keeps the editor's settings (and any remembered plug-in state) out of the user's. Bounded
# twice over: the probe gives up after a minute, and so does the timeout.
mkdir -p "$work/home"
plugin_file="$plugins/designer/libuxtoolsplugin.so"
if ! env -u QT_QPA_PLATFORM -u QT_LOGGING_RULES HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    QT_PLUGIN_PATH="$plugins" QT_DEBUG_PLUGINS=1 \
    "$xvfbrun" timeout 90 env LD_PRELOAD="${TARSIN_PRELOAD:+$TARSIN_PRELOAD:}$probe" "$designer" >"$work/designer.log" 2>&1; then
    echo "the form editor did not finish; its log:"
    cat "$work/designer.log"
    exit 1
fi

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
