#!/usr/bin/env bash
# Makes sure the local account that the sshd test fixture logs in to exists, once per machine.
# The account "nuvreltest" gets a random password, kept in a root-only file; the fixture reads it from there.
# Also creates sshd's privilege-separation folder. Needs root (the CI runs as root). Idempotent; safe to run
# from several test processes at the same time.
set -euo pipefail
user=nuvreltest
state=/var/lib/nuvrel-test
if [ "$(id -u)" -ne 0 ]; then
  echo "ensure_user.sh: needs root" >&2
  exit 1
fi
mkdir -p "$state" /run/sshd
chmod 700 "$state"
chmod 755 /run/sshd
exec 9>"$state/lock"
flock 9
changed=0
if ! id -u "$user" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$user"
  changed=1
fi
if [ ! -s "$state/password" ]; then
  umask 077
  head -c 24 /dev/urandom | base64 | tr -d '/+=\n' | head -c 24 >"$state/password"
  changed=1
fi
if [ "$changed" -eq 1 ] || passwd -S "$user" | awk '{ exit ($2 == "P") ? 1 : 0 }'; then
  printf '%s:%s\n' "$user" "$(cat "$state/password")" | chpasswd
fi
home=$(getent passwd "$user" | cut -d: -f6)
mkdir -p "$home"
chown "$user:" "$home"
chmod 755 "$home"
echo "$state/password"
