#!/usr/bin/env bash
# Runs the Windows units' test program under Wine: run_under_wine.sh program.exe prefix-folder [gtest flags].
# The prefix is made at the first run (about 15 s) and reused; the program runs on an Xvfb of its own, as
# its windows need a display. Every Wine start is bounded; the processes of the prefix end with the run.
set -euo pipefail
exe=$(realpath "$1")
prefix=$(realpath -m "$2")
shift 2
wine=${NUVREL_WINE64:-/usr/lib/wine/wine64}
server=$(dirname "$wine")/wineserver64
if [ ! -x "$wine" ] || [ ! -x "$server" ]; then
  echo "SKIPPED: wine64 is not installed (scripts/setup installs it); the Windows units did not run"
  exit 77
fi
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win64
export WINESERVER=$server NUVREL_WINE64=$wine
unset DISPLAY WAYLAND_DISPLAY
ms() { echo $(($(date +%s%N) / 1000000)); }
start=$(ms)

cleanup() {
  "$server" -k 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# Xvfb names its display on the pipe once it accepts clients (a read bounded by 30 s). Large, so that a
# window at 1.5 times its size fits.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
display=
read -r -t 30 display <"$fifo" || true
rm -f "$fifo"
[ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$display

# Once: the prefix, with windows that no window manager looks after (Xvfb runs none, and Wine waits two
# seconds for one at each managed window's close).
if [ ! -f "$prefix/.nuvrel-ready" ]; then
  # A second try on a clean prefix: a first boot can lose its race with a server that a run before
  # left ending. What Wine said goes to the log when both tries fail.
  boot_log=$(mktemp)
  made=
  for attempt in 1 2; do
    rm -rf "$prefix" && mkdir -p "$prefix"
    if timeout 120 "$wine" wineboot --init >"$boot_log" 2>&1; then made=1; break; fi
    "$server" -k 2>/dev/null || true
    timeout 30 "$server" -w 2>/dev/null || true
  done
  if [ -z "$made" ]; then
    echo "wineboot could not make $prefix:"; tail -n 20 "$boot_log"; rm -f "$boot_log"; exit 1
  fi
  rm -f "$boot_log"
  timeout 60 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    { echo "could not set up $prefix"; exit 1; }
  timeout 60 "$server" -w || true
  touch "$prefix/.nuvrel-ready"
fi
ready=$(ms)
# Wine runs in a folder of its own: a Windows program sees the whole file system through drive Z:, and
# one that went astray in its current folder must not find the sources there.
work=$prefix-run
mkdir -p "$work"
cd "$work"
status=0
timeout 180 "$wine" "$exe" "$@" || status=$?
"$server" -k 2>/dev/null || true
done_at=$(ms)
echo "wine: display and prefix ready in $((ready - start)) ms, the test program ran in $((done_at - ready)) ms"
exit "$status"
