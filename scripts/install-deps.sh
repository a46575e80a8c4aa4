#!/usr/bin/env bash
# Installs the Debian packages the updater needs to build, run and be tested; with --sanitize
# also clang with the sanitizers' runtime and llvm-symbolizer (scripts/test.sh --sanitize).
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkgconf python3
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libcurl4-openssl-dev libtinyxml2-dev libminizip-dev zlib1g-dev
  libcpp-httplib-dev nlohmann-json3-dev libssl-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libxtst-dev xdg-utils zip unzip
  openssl  # makes the certificates of the HTTPS tests
  desktop-file-utils  # checks the desktop entries the user install writes
  tinyproxy-bin  # the proxy the transfer tests go through; without a system service
  glib-networking gsettings-desktop-schemas  # the desktop's proxy settings (GNOME's, libproxy's)
  curl xdotool   # bench/run: the download peer, and the click on the window's close button
  locales        # the sources of the GB18030 locale the tests compile (localedef) and run under
  nginx          # the static server the update service's packages are served from in its tests
  libsqlite3-dev libpq-dev  # the update service's field store, embedded or shared
  postgresql     # the shared store's server, a cluster of its own started by the tests
  chromium       # opens the update service's admin page, headless, in its tests
)
if [ "${1:-}" = "--sanitize" ]; then
  packages+=(clang libclang-rt-dev llvm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
