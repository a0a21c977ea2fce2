#!/usr/bin/env bash
# Installs the Debian packages this project needs that are not present yet.
# Quiet and quick when everything is already installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  libqpdf-dev libgmp-dev libpng-dev libjpeg-dev zlib1g-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxcb-icccm4-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-xfixes0-dev libgl-dev
  # run time
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-dialogs qml6-module-qtquick-window qml6-module-qt-labs-folderlistmodel qml6-module-qt-labs-platform qt6-gtk-platformtheme
  qml6-module-qtquick-shapes qt6-qpa-plugins fonts-roboto-unhinted xdg-utils
  libreoffice-writer-nogui
  # tests, fuzzing, benchmarks
  libqt6test6 libqt6quicktest6 qml6-module-qttest libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils xclip openbox imagemagick poppler-utils qpdf
  g++-mingw-w64-x86-64 wine64 clang-14 libfuzzer-14-dev
  # the Windows build with the SDK of ../shared/win-sdk, its installer and its fonts
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 xz-utils wixl msitools
  # the calculator's run with a 32-bit `long` (i386; qemu where the kernel cannot run it)
  g++-multilib libgmp-dev:i386 qemu-user
  at-spi2-core dbus-daemon dbus-x11 libglib2.0-bin python3-pyatspi python3
  # Wayland sessions: headless KWin with the KDE portal, headless sway with the wlroots portal
  qt6-wayland libwayland-dev libwayland-bin plasma-wayland-protocols dbus-daemon libkf5service-bin
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 qml-module-org-kde-kirigami2
  qml-module-qtquick-controls2 qml-module-qtquick-layouts qml-module-qtquick-window2 qml-module-qtgraphicaleffects
  sway grim wtype xdg-desktop-portal-wlr pipewire wl-clipboard
  # headless GNOME Shell with its portal and media-keys daemon (tests/wayland/tst_gnome_capture); GObject
  # introspection for the latency bench's input client
  gnome-shell xdg-desktop-portal-gnome gnome-settings-daemon python3-gi
  # memory soak and build cache
  heaptrack ccache
)

# An unqualified name means the native (or arch-independent) package: with i386 present,
# dpkg-query answers one line per architecture for multi-arch packages such as libgmp-dev.
native=$(dpkg --print-architecture)
installed() {
  case $1 in
    *:*) dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | grep -x installed >/dev/null ;;
    *) dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$1" 2>/dev/null | grep -Ex "($native|all) installed" >/dev/null ;;
  esac
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (or with sudo) to install them." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# i386 packages (libgmp-dev:i386) need the architecture known to dpkg before the update.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
