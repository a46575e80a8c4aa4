#!/usr/bin/env bash
# Installs the updater for the user who runs it, in the user's own folders, so that it can
# replace the suite's files without root:
#   DIR/VeskerUpdate/          the updater, its desktop module, config/ and installer/
#   DIR/Configuration.ver      only when there is none (no suite yet: any release is newer)
#   the autostart entry        starts the background updater at login (not shown in menus)
#   the menu entry             "Check for Vesker updates", the updater in the foreground
#   the icon                   in the hicolor theme
# DIR is ${XDG_DATA_HOME:-$HOME/.local/share}/vesker unless --prefix names another folder.
# Running it again changes nothing that is already in place. --uninstall stops the updater of
# DIR and removes what the install wrote, with the updater's downloads and logs; the user's
# profile (VeskerUpdate/config/local.xml) stays unless --purge is given too. Folders go only
# when the install made them and nothing else is left in them, DIR among them.
#
# Usage: scripts/install-user.sh [--prefix DIR] [--uninstall [--purge]]
# VESKER_BUILD_DIR names the build folder to install from (default: build/).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VESKER_BUILD_DIR:-$root/build}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
prefix=$data_home/vesker
uninstall=false
purge=false

usage() {
  echo "usage: scripts/install-user.sh [--prefix DIR] [--uninstall [--purge]]" >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) [ $# -ge 2 ] || usage; prefix=$2; shift 2 ;;
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    --uninstall) uninstall=true; shift ;;
    --purge) purge=true; shift ;;
    -h|--help) usage ;;
    *) echo "unknown argument: $1" >&2; usage ;;
  esac
done
$purge && ! $uninstall && usage
case "$prefix" in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
prefix=${prefix%/}

updater_folder=$prefix/VeskerUpdate
autostart_dir=$config_home/autostart
applications_dir=$data_home/applications
icon=$data_home/icons/hicolor/128x128/apps/vesker-updater.png
# What the install wrote, one absolute path per line, the folders it made among them; the
# uninstall removes these files, and these folders when nothing else is left in them.
manifest=$updater_folder/.installed-by-install-user

# Prints the folders of `path`'s ancestry that do not exist yet, nearest last.
missing_folders() {
  local folder=$1
  local missing=()
  while [ ! -e "$folder" ]; do
    missing=("$folder" "${missing[@]}")
    folder=$(dirname "$folder")
  done
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
}

# Leaves `target` as it is when it already holds what `source` holds.
copy_if_changed() {
  local source=$1 target=$2
  mkdir -p "$(dirname "$target")"
  cmp -s "$source" "$target" || cp "$source" "$target"
}

build_updater() {
  "$root/scripts/install-deps.sh"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" --target vesker-updater >/dev/null
}

# Installs the updater's component into DIR and prints the paths cmake installed.
install_suite_folder() {
  cmake --install "$build" --prefix "$prefix" --component updater |
    sed -n -e 's/^-- Installing: //p' -e 's/^-- Up-to-date: //p'
}

# True when it wrote the file: there was none.
write_suite_version() {
  if [ -e "$prefix/Configuration.ver" ]; then return 1; fi
  printf '[WinVersion]\nPCVersNum=0.0.0.0\n' >"$prefix/Configuration.ver"
}

write_desktop_entries() {
  local made
  made=$(mktemp -d)
  cmake -DUPDATER="$updater_folder/vesker-updater" -DAUTOSTART_DIR="$made" -DAPPLICATIONS_DIR="$made" \
        -P "$root/dist/desktop_entries.cmake"
  copy_if_changed "$made/vesker-updater.desktop" "$autostart_dir/vesker-updater.desktop"
  copy_if_changed "$made/vesker-update.desktop" "$applications_dir/vesker-update.desktop"
  rm -rf "$made"
  copy_if_changed "$root/res/icon.png" "$icon"
}

install_user() {
  build_updater
  local written
  written=$(mktemp)
  # An earlier install's list is kept whole: a Configuration.ver or a folder it made is still its own.
  [ -f "$manifest" ] && cat "$manifest" >"$written"
  {
    missing_folders "$prefix"
    missing_folders "$autostart_dir"
    missing_folders "$applications_dir"
    missing_folders "$(dirname "$icon")"
  } >>"$written"
  mkdir -p "$prefix"
  install_suite_folder >>"$written"
  write_suite_version && echo "$prefix/Configuration.ver" >>"$written"
  write_desktop_entries
  printf '%s\n' "$autostart_dir/vesker-updater.desktop" "$applications_dir/vesker-update.desktop" "$icon" >>"$written"
  sort -u "$written" -o "$written"
  copy_if_changed "$written" "$manifest"
  rm -f "$written"
  echo "Installed the Vesker updater in $prefix"
  echo "It starts in the background at your next login; the menu offers \"Check for Vesker updates\"."
}

# Ends the updaters running from this folder (the background one above all) before their files go.
stop_running_updaters() {
  local program=$updater_folder/vesker-updater pid
  for pid in $(pgrep -x vesker-updater || true); do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ]; then kill "$pid" 2>/dev/null || true; fi
  done
}

uninstall_user() {
  if [ ! -f "$manifest" ]; then
    echo "No install of this script in $prefix: nothing removed." >&2
    exit 1
  fi
  stop_running_updaters
  local listed path
  listed=$(cat "$manifest")
  rm -f -- "$manifest"
  while IFS= read -r path; do
    if [ -n "$path" ] && [ ! -d "$path" ]; then rm -f -- "$path"; fi
  done <<<"$listed"
  # What the updater made for itself: its downloads, its logs and the lock of a run under way.
  rm -rf -- "$updater_folder/download" "$updater_folder/log" "$updater_folder/config/run.lock"
  if $purge; then
    rm -f -- "$updater_folder/config/local.xml"
  elif [ -f "$updater_folder/config/local.xml" ]; then
    echo "Kept your profile: $updater_folder/config/local.xml (--purge removes it)"
  fi
  # The updater's folder is its own; then the folders the install made, deepest first, where
  # nothing else is left.
  if [ -d "$updater_folder" ]; then find "$updater_folder" -depth -type d -empty -delete; fi
  while IFS= read -r path; do
    if [ -d "$path" ]; then rmdir -- "$path" 2>/dev/null || true; fi
  done < <(sort -r <<<"$listed")
  echo "Removed the Vesker updater from $prefix"
}

if $uninstall; then
  uninstall_user
else
  install_user
fi
