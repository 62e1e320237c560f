#!/usr/bin/env bash
# Installs what building, running and testing Pictorium needs on Debian 12, and nothing that is
# already there: a second run only asks dpkg and compares the npm lock file.
# Usage: tools/install-deps.sh [--bench | --emoji-supplement]
#   --bench adds the benchmarks' peers; --emoji-supplement what tools/emoji-supplement.py runs.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build pkg-config g++ nodejs npm
  libgtk-4-dev libwebkitgtk-6.0-dev libcurl4-openssl-dev libicu-dev libssl-dev
  nlohmann-json3-dev libbrotli-dev libgtest-dev
  # the font tests shape text with HarfBuzz over the fonts fontconfig finds
  libharfbuzz-dev libfontconfig-dev
  # run: software GL for WebKit, fonts that draw emoji and Chinese text
  libgl1-mesa-dri fonts-noto-color-emoji fonts-noto-cjk xdg-utils
  # headless window, private session bus, and the tools functional tests drive it with
  xvfb xauth dbus-daemon xdotool x11-utils xclip imagemagick
  # browser tests and the loopback HTTPS server's test CA
  chromium openssl
  # the Debian package: dependencies from the linked libraries (CPack needs file and
  # dpkg-shlibdeps), the hardening flags (dpkg-buildflags), and the package test's checks: the
  # desktop entry's, Debian's own (lintian) and hardening-check, which only devscripts ships
  dpkg-dev file desktop-file-utils lintian devscripts
)
case ${1:-} in
  # the peers of bench/startup.bench.sh and of the download benchmark, and the start-up probe's X Damage
  --bench) packages+=(gnome-characters curl libxdamage-dev) ;;
  # shaping, rasterising, quantising and assembling the emoji supplement font
  --emoji-supplement) packages+=(libharfbuzz-bin librsvg2-bin pngquant zopfli python3-fonttools fontconfig) ;;
esac

missing=()
for p in "${packages[@]}"; do
  # node and npm may come from elsewhere than Debian; only ask apt when they are absent.
  if [[ $p == nodejs || $p == npm ]] && command -v "${p/nodejs/node}" >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""; [[ $(id -u) == 0 ]] || sudo="sudo"
  echo "installing: ${missing[*]}"
  # Another install under way (a parallel checkout, unattended upgrades) holds dpkg's lock: wait for it.
  wait_lock=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${wait_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
