#!/bin/sh
# Installs the stand-in agent as ~/.local/bin/nuvrel-ssh of the user whose home is given.
# usage: install.sh <home-dir> [owner]   (owner: user[:group] to give the files to, when run as root)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <home-dir> [owner]" >&2; exit 2; }
home=$1
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$home" ] || { echo "no such directory: $home" >&2; exit 1; }
mkdir -p "$home/.local/bin"
cp "$here/nuvrel-ssh" "$home/.local/bin/nuvrel-ssh.tmp.$$"
chmod 755 "$home/.local/bin/nuvrel-ssh.tmp.$$"
mv -f "$home/.local/bin/nuvrel-ssh.tmp.$$" "$home/.local/bin/nuvrel-ssh"
if [ $# -ge 2 ]; then
  chown "$2" "$home/.local" "$home/.local/bin" "$home/.local/bin/nuvrel-ssh"
fi
