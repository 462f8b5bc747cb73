#!/usr/bin/env bash
# Opens each form in the form editor, with our plug-in, on a private virtual display, and checks through a
# preloaded probe that what the editor would save keeps every widget and property of the file.
#   designersaves.sh <plug-in folder> <probe library> <form>...
set -u
plugins=$1
probe=$2
shift 2

designer="$(qmake6 -query QT_INSTALL_BINS 2>/dev/null)/designer"
if [ ! -x "$designer" ]; then
    echo "the form editor is not installed ($designer)"
    exit 1
fi
xvfbrun="$(dirname "${BASH_SOURCE[0]}")/../support/xvfbrun.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for form in "$@"; do
    # A private home keeps the editor's settings (and any remembered state) out of the user's.
    rm -rf "$work/home" && mkdir -p "$work/home"
    env -u QT_LOGGING_RULES HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_PLUGIN_PATH="$plugins" \
        "$xvfbrun" timeout 120 env LD_PRELOAD="${TARSIN_PRELOAD:+$TARSIN_PRELOAD:}$probe" "$designer" "$form" >"$work/log" 2>&1
    if ! grep -q '^kept ' "$work/log"; then
        echo "$form: the form editor did not keep it; its log:"
        cat "$work/log"
        status=1
    else
        grep '^kept ' "$work/log"
    fi
done
exit $status
