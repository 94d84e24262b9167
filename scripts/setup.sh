#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Idempotent: when everything is present it only runs dpkg-query and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config lld
  # the AddressSanitizer stage and the fuzz targets (clang with libFuzzer)
  clang libclang-rt-14-dev
  # Qt 5 libraries and tools
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools qttools5-dev
  qtdeclarative5-dev qtquickcontrols2-5-dev libqt5charts5-dev
  libqt5datavisualization5-dev qtconnectivity5-dev libqt5serialport5-dev
  libqt5svg5-dev libqt5xml5 libqt5concurrent5 qtmultimedia5-dev
  qtpositioning5-dev qtlocation5-dev qt3d5-dev
  # QML modules used by the screens
  qml-module-qtqml qml-module-qtqml-models2
  qml-module-qtquick2 qml-module-qtquick-controls qml-module-qtquick-controls2
  qml-module-qtquick-layouts qml-module-qtquick-dialogs qml-module-qtquick-extras
  qml-module-qtquick-window2 qml-module-qtquick-templates2 qml-module-qtcharts
  qml-module-qtdatavisualization qml-module-qtmultimedia qml-module-qtlocation
  qml-module-qtpositioning qml-module-qtgraphicaleffects qml-module-qtquick-scene3d
  qml-module-qt3d qml-module-qtquick-virtualkeyboard qml-module-qttest
  # the on-screen keyboard's input method and its layouts (QtQuick.VirtualKeyboard.Plugins)
  qtvirtualkeyboard-plugin
  # video playback of the video plot view, and the tool its test makes a short clip with
  libqt5multimedia5-plugins gstreamer1.0-plugins-base gstreamer1.0-tools
  # Qt 3D reads the OBJ meshes of the 3D scenes through this loader
  qt3d-defaultgeometryloader-plugin
  qt5-qmltooling-plugins
  # archives, maths
  libquazip1-qt5-dev zlib1g-dev libdeflate-dev libisal-dev libeigen3-dev
  # tests and benchmarks
  libgtest-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri mesa-utils libxcb1-dev
  apache2 apache2-utils iputils-ping unzip python3
  # second WebDAV server, TLS certificates for the sync tests
  lighttpd lighttpd-mod-webdav openssl curl
  # the live stream publisher's MQTT client, and the broker its tests start
  libmosquitto-dev mosquitto
  # icon font the screens use; filter fixtures are computed with scipy
  fonts-materialdesignicons-webfont python3-numpy python3-scipy
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
