#!/usr/bin/env bash
# Screen-reader journeys: drives the built app from outside, through the accessibility bus, as a
# screen reader does, with Debian's Orca listening on the same bus: what it says goes to a file
# (tests/a11y/narvex_speech.py) that the journey reads. Usage: run.sh NARVEX DEV_CONSOLE [--no-orca]
# (--no-orca: our own listener alone, for the sanitizer build)
# Needs Xvfb, a private session bus, Debian's python3-pyatspi and orca (scripts/setup installs
# them).
set -euo pipefail
app=$1
console=$2
with_orca=1
[ "${3:-}" = "--no-orca" ] && with_orca=0
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
cleanup() {
  [ -n "${console_pid:-}" ] && kill "$console_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -m 700 "$scratch/runtime" "$scratch/home" "$scratch/orca"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"

# Orca in the user's language, so that a word of English heard comes from the app. The locale is
# made in the scratch folder where the system has none (a fresh machine has only C.UTF-8).
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  mkdir "$scratch/locale"
  localedef -i zh_CN -f UTF-8 "$scratch/locale/zh_CN.UTF-8" >/dev/null 2>&1 || true
  export LOCPATH="$scratch/locale"
fi
# Orca's own settings, never the user's: its speech goes to the file, no braille, no key echo.
cp "$here/orca-settings.conf" "$scratch/orca/user-settings.conf"
export NARVEX_ORCA_PREFS="$scratch/orca" NARVEX_WITH_ORCA=$with_orca
if [ "$with_orca" = 1 ]; then
  export NARVEX_SPEECH_FILE="$scratch/speech.txt"
  : > "$NARVEX_SPEECH_FILE"
fi

# The app talks to the console address fixed in its build: the default build's dev console port.
# It publishes a newer version, so that the update dialog opens over the home screen.
"$console" --quiet --port 8787 --latest-version 9.9.9 > "$scratch/console.log" 2>&1 &
console_pid=$!
# The journey holds the console still for a moment to see a request in flight.
export NARVEX_CONSOLE_PID=$console_pid
for _ in $(seq 50); do
  grep -q "listening on" "$scratch/console.log" 2>/dev/null && break
  if ! kill -0 "$console_pid" 2>/dev/null; then
    echo "a11y: the dev console did not start (is port 8787 taken?)" >&2
    cat "$scratch/console.log" >&2
    exit 1
  fi
  sleep 0.1
done

display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -noreset -screen 0 1024x900x24 > "$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || true

dbus-run-session -- bash -c '
  dbus-update-activation-environment DISPLAY XDG_RUNTIME_DIR HOME 2>/dev/null
  # An unlocked secret service, as on a desktop session; a locked one would prompt.
  echo -n narvex-a11y | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # Orca, beside any other of the same user (tests/a11y/start_orca.py says how).
  if [ "$NARVEX_WITH_ORCA" = 1 ]; then
    LANG=zh_CN.UTF-8 LANGUAGE=zh_CN PYTHONPATH="$(dirname "$0")" /usr/bin/python3 \
      "$(dirname "$0")/start_orca.py" --user-prefs="$NARVEX_ORCA_PREFS" \
      ${A11Y_ORCA_DEBUG:+--debug-file="$A11Y_ORCA_DEBUG"} >/dev/null 2>&1 &
    orca_pid=$!
  fi
  status=0
  /usr/bin/python3 "$0" "$1" || status=$?
  if [ -n "${orca_pid:-}" ]; then
    kill "$orca_pid" 2>/dev/null || true
    wait "$orca_pid" 2>/dev/null || true
  fi
  exit $status
' "$here/journey.py" "$app" 2> >(grep -vE "fd limit|Activating service|Successfully activated|SpiRegistry|discover_other_daemon|^$" >&2)
