#!/usr/bin/env bash
# Installs the Debian packages the workstation needs to build, run and test; a no-op when all are there.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config
  qt6-base-dev qt6-image-formats-plugins qt6-qpa-plugins qt6-translations-l10n libqrencode-dev
  libsqlcipher-dev sqlcipher sqlite3 libssl-dev
  libfreeimage-dev libpng-dev libjxr-dev libopenjp2-7-dev
  libjxr-tools libopenjp2-tools  # independent decoders the picture tests read back with
  libjpeg-dev
  libxlsxwriter-dev  # .xlsx report exports
  poppler-utils python3-openpyxl libreoffice-writer-nogui libreoffice-calc-nogui  # readers the report tests check exports with
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-base-apps  # gst-discoverer-1.0, which the clip tests check recordings with
  libv4l-dev libgl-dev fonts-wqy-microhei xvfb xauth
  unicode-data  # Unihan readings for tools/gen_pyindex.py
  tango-icon-theme  # the icons tools/gen_icons.sh draws from
  libdcmtk-dev dcmtk orthanc  # DICOM sending; storescp and Orthanc are the tests' peers
  gstreamer1.0-plugins-ugly  # x264enc: clips as H.264 for DICOM video
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
