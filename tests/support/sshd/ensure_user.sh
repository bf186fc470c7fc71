#!/usr/bin/env bash
# Makes a test account that the sshd fixture logs in to ready for one fixture: made once per machine (with
# sshd's privilege-separation folder), then handed over clean on every call: no process of the account left
# running (a tmux server or an agent of an earlier test) and a home folder with nothing but /etc/skel in it.
# The caller holds the account's slot lock, so nothing else uses the account meanwhile. Every account gets
# the one random password kept in a root-only file; the script prints that file's path. Needs root (the CI
# runs as root); safe to run from several test processes at the same time.
set -euo pipefail
user=${1:-}
case "$user" in nuvreltest[0-9] | nuvreltest[0-9][0-9] | nuvreltest[0-9][0-9][0-9]) ;; *)
  echo "ensure_user.sh: not a test account name: $user" >&2
  exit 1
  ;;
esac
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
if [ "$changed" -eq 1 ] || passwd -S "$user" | awk '{ exit ($2 == "P") ? 1 : 0 }' ||
  [ ! -e "$state/password-$user" ] || ! cmp -s "$state/password" "$state/password-$user"; then
  printf '%s:%s\n' "$user" "$(cat "$state/password")" | chpasswd
  cp "$state/password" "$state/password-$user"
fi
exec 9>&-
uid=$(id -u "$user")
pkill -KILL -U "$uid" 2>/dev/null || true
for _ in $(seq 1 100); do pgrep -U "$uid" >/dev/null || break; sleep 0.02; done
rm -rf "/tmp/tmux-$uid"
home=$(getent passwd "$user" | cut -d: -f6)
case "$home" in /home/nuvreltest[0-9]*) ;; *)
  echo "ensure_user.sh: unexpected home $home" >&2
  exit 1
  ;;
esac
mkdir -p "$home"
find "$home" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
cp -a /etc/skel/. "$home"/
chown -R "$user:" "$home"
chmod 755 "$home"
echo "$state/password"
