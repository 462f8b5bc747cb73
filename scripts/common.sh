# Shared by the set-up commands: install what is missing, configure and build.
# shellcheck shell=bash

TARSIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

TARSIN_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev designer-qt6
    nlohmann-json3-dev libasound2-dev libjack-jackd2-dev jackd2
    pipewire pipewire-jack wireplumber dbus-daemon
    xvfb xauth xdotool x11-xserver-utils libxcb1-dev desktop-file-utils fonts-dejavu-core fonts-liberation2
    openbox x11-utils
    clang clang-format libclang-rt-14-dev lld libbenchmark-dev
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
    local missing=()
    local p
    for p in "${TARSIN_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    # jackd2 asks whether to enable real-time scheduling; the default answer is fine.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_jobs() {
    nproc 2>/dev/null || echo 2
}

# The window suites mostly wait for their programs and X servers, so a small machine runs more of them than it
# has cores; a larger one runs one a core, where more of them at once under the sanitizers starve each other.
test_jobs() {
    local cores
    cores=$(build_jobs)
    echo $((cores < 4 ? 4 : cores))
}

# configure_and_build <build-dir> [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S "$TARSIN_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" -j "$(build_jobs)"
}
