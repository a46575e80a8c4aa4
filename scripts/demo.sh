#!/usr/bin/env bash
# Shows one update from start to end on this machine: installs the updater into a demo suite
# under build/demo/, publishes a small demo package as a release in a catalogue with
# vesker-release, starts the update service on 127.0.0.1 answering from that catalogue, and runs
# the updater against it. The updater finds the offer, downloads the package, checks the
# vendor's signature on it, unpacks it and runs its setter, which reports how it was called. The
# demo makes its own signing key, as a vendor does once.
#
# On a desktop the updater's window shows the offer and waits for "Update now". Without a
# display it runs on a virtual one, updates by itself, and leaves a picture of each page it
# showed in build/demo/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly suite_version=3.1.0.7
readonly offered_version=3.2.0.0
readonly time_limit=60
readonly user_time_limit=900

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  on_desktop=true
else
  on_desktop=false
fi

scripts/install-deps.sh

echo "Building the updater and the update server…"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The targets that `cmake --install` below copies, and the demo's picture taker.
if ! cmake --build build -j "$(nproc)" --target vesker-updater vesker-update-server vesker-release vesker-pipe vesker-sign vesker-window-shot >build/demo-build.log 2>&1; then
  cat build/demo-build.log
  exit 1
fi

demo="$PWD/build/demo"
suite="$demo/suite"
updater_folder="$suite/VeskerUpdate"
rm -rf "$demo"
cmake --install build --prefix "$suite" >/dev/null
echo "Installed a demo suite (version $suite_version) in build/demo/suite"

# The demo package: a setter that says how it was called and from which folder.
mkdir -p "$demo/package/install"
cat >"$demo/package/install/install.exe" <<'EOF'
#!/bin/sh
report="called with arguments \"$*\" in $(pwd)"
echo "Demo setter: $report"
echo "$report" >"$SETTER_REPORT"
EOF
chmod +x "$demo/package/install/install.exe"
# Some bulk, so that the download shows its progress.
head -c 3000000 /dev/urandom >"$demo/package/install/payload.bin"
package="$demo/vesker-$offered_version.zip"
(cd "$demo/package" && zip -q -r "$package" install)

# The vendor's key: the private half signs releases, the public half goes into the updater's
# configuration.
public_key=$("$suite/bin/vesker-sign" generate-key "$demo/vendor.key")
echo "Made the demo's signing key"

# The vendor publishes the release, signed, and rolls it out to a tenth of the clients. The
# demo's check is a person's (a start with an argument): it is offered the release whatever the
# rollout.
catalogue="$demo/catalogue"
echo "Vesker $offered_version: the demo release." >"$demo/notes.txt"
"$suite/bin/vesker-release" init "$catalogue" >/dev/null
"$suite/bin/vesker-release" add "$catalogue" --version "$offered_version" --package "$package" \
  --key "$demo/vendor.key" --notes "$demo/notes.txt" --rollout 10 >/dev/null
echo "Published with vesker-release; its catalogue in build/demo/catalogue lists:"
"$suite/bin/vesker-release" list "$catalogue" | sed 's/^/  /'

"$suite/bin/vesker-update-server" --port 0 --releases "$catalogue" >"$demo/server.out" 2>"$demo/server.log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

server_url=""
for _ in $(seq 100); do
  server_url=$(sed -n 's/^listening on //p' "$demo/server.out")
  [ -n "$server_url" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The update server did not start:"
    cat "$demo/server.log"
    exit 1
  fi
  sleep 0.1
done
[ -n "$server_url" ] || { echo "The update server did not say where it listens"; exit 1; }
echo "Update service on $server_url answers from the catalogue"

printf '[WinVersion]\nPCVersNum=%s\n' "$suite_version" >"$suite/Configuration.ver"
# MOT="1" shows the offer in place instead of relaunching from a temporary copy; publicKey
# lets only packages signed with the demo's key through.
cat >"$updater_folder/config/config.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<rootconfig>
    <url>$server_url/update</url>
    <defurl>$server_url/update</defurl>
    <downloadPath>./download</downloadPath>
    <http CONNECT_TIMEOUT="30" RETRY_CONNECT_TIMES="3" LOG="0"/>
    <setting MOT="1"/>
    <publicKey>$public_key</publicKey>
    <url_detail>http://www.vesker.example/release-notes.html</url_detail>
    <branch>95002</branch>
    <device>K40R</device>
</rootconfig>
EOF
# On a desktop, autoset 2: the offer waits for the user. Otherwise autoset 0: download, unpack
# and install without asking, then close.
if $on_desktop; then update_mode=2; else update_mode=0; fi
echo "<rootconfig><autoset>$update_mode</autoset></rootconfig>" >"$updater_folder/config/local.xml"
: >"$demo/registry.reg"
mkdir -p "$demo/tmp"

shots="$demo/screenshots"
shot_count=0
pending_picture=""
# Without a desktop: a picture of the virtual display, a moment after the page changed. A page
# that gives way to the next one within that moment is passed over.
take_picture() {
  $on_desktop && return
  [ -n "$pending_picture" ] && kill "$pending_picture" 2>/dev/null
  shot_count=$(( shot_count + 1 ))
  local file
  file=$(printf '%s/%02d-%s.png' "$shots" "$shot_count" "$1")
  (sleep 0.5; build/tools/window-shot/vesker-window-shot "$file" 2>/dev/null) &
  pending_picture=$!
}

# Turns the updater's trace lines into a readable log; repeated lines are shown once.
show_progress() {
  local line last="" shown_stage="" shown_tens=0
  while IFS= read -r line; do
    case "$line" in
      *"#Dudu#"*) line="${line#*#Dudu#}" ;;
      *) continue ;;
    esac
    [ "$line" = "$last" ] && continue
    last="$line"
    if [[ "$line" =~ ^script\ changeDownProcress\(\'([a-z]+)\',\'([0-9]+)\'\)$ ]]; then
      local stage="${BASH_REMATCH[1]}" percent="${BASH_REMATCH[2]}"
      [ "$stage" = unpress ] && stage=unpack
      # One line per ten percent is enough to watch.
      if [ "$stage" != "$shown_stage" ] || (( percent / 10 > shown_tens )); then
        echo "  $stage $percent%"
        (( percent / 10 == 5 )) && pending_picture="" && take_picture "$stage-$percent"
        shown_stage="$stage"
        shown_tens=$(( percent / 10 ))
      fi
    else
      echo "  $line"
      [[ "$line" =~ ^title\ ([a-z]+)$ ]] && take_picture "${BASH_REMATCH[1]}"
    fi
  done
  wait
}

# Without a desktop, a virtual display of the window's size; it picks a free display number.
start_virtual_display() {
  mkdir -p "$shots"
  rm -f "$shots"/*.png
  Xvfb -displayfd 4 -screen 0 600x400x24 -nolisten tcp 4>"$demo/display" 2>"$demo/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$demo/display" ] && break
    sleep 0.1
  done
  [ -s "$demo/display" ] || { echo "The virtual display did not start:"; cat "$demo/xvfb.log"; exit 1; }
  export DISPLAY=":$(cat "$demo/display")"
  trap 'kill "$server_pid" "$xvfb_pid" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
}

if $on_desktop; then
  limit=$user_time_limit
  echo "The updater's window shows the offer: click \"Update now\" to download and install it."
else
  limit=$time_limit
  start_virtual_display
  echo "No display here: the updater runs on a virtual one and updates by itself."
fi

echo "Running the updater (its trace follows)…"
# An empty registry file keeps this machine's settings out; proxies are left out so the
# updater reaches 127.0.0.1 directly.
set +e
{
  env -u http_proxy -u https_proxy -u all_proxy -u HTTPS_PROXY -u ALL_PROXY \
    VESKER_REGISTRY="$demo/registry.reg" TMPDIR="$demo/tmp" XDG_RUNTIME_DIR="$demo/tmp" \
    SETTER_REPORT="$demo/setter-report.txt" NO_AT_BRIDGE=1 \
    timeout "$limit" "$updater_folder/vesker-updater" demo 2>&1 1>&3 | show_progress
  updater_status=${PIPESTATUS[0]}
} 3>&1
set -e

if [ "$updater_status" -eq 124 ]; then
  echo "The updater did not finish within $limit seconds."
elif [ "$updater_status" -ne 0 ]; then
  echo "The updater ended with status $updater_status."
fi
if ! $on_desktop; then
  echo "Pictures of the pages it showed: build/demo/screenshots/"
  ls "$shots" | sed 's/^/  /'
fi
if [ -s "$demo/setter-report.txt" ]; then
  echo "The setter reported: $(cat "$demo/setter-report.txt")"
else
  echo "The setter did not run."
  exit 1
fi
[ "$updater_status" -eq 0 ]
