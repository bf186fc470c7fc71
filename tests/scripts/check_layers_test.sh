#!/usr/bin/env bash
# scripts/check-layers passes on the tree and fails on each kind of planted upward include.
set -euo pipefail
src=$1
check="$src/scripts/check-layers"
"$check" "$src" || { echo "the tree itself breaks a layer rule"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cases=(
  'app/core/hosts/x.cpp|#include "app/state/app_state.h"'
  'app/core/hosts/x.h|#include "app/ui/kit/theme.h"'
  'app/core/hosts/x.cpp|#include "app/l10n/app_localizations.h"'
  'app/state/x.cpp|#include "app/ui/terminal/prompts.h"'
  'app/ui/terminal/x.cpp|#include "platform/ssh/ssh_client.h"'
  'platform/ssh/x.cpp|#include "app/core/base/diag.h"'
  'nuvrel_core/x.cpp|  #  include "app/core/base/errors.h"'
  'runner/x.cpp|#include "app/ui/shell/app_main.h"'
  'app/core/base/x.cpp|#include <QWidget>'
)
for c in "${cases[@]}"; do
  file=${c%%|*}
  line=${c#*|}
  rm -rf "$tmp/tree" && mkdir -p "$tmp/tree/$(dirname "$file")"
  printf '%s\n' "$line" >"$tmp/tree/$file"
  if "$check" "$tmp/tree" >/dev/null; then
    echo "not caught: $file: $line"
    exit 1
  fi
done
# The SSH layer reaching a screen through two app headers.
rm -rf "$tmp/tree" && mkdir -p "$tmp/tree/app/ui/x" "$tmp/tree/app/core/x"
printf '#include "app/core/x/a.h"\n' >"$tmp/tree/app/ui/x/a.cpp"
printf '#include "app/core/x/b.h"\n' >"$tmp/tree/app/core/x/a.h"
printf '#include "platform/ssh/ssh_client.h"\n' >"$tmp/tree/app/core/x/b.h"
if "$check" "$tmp/tree" >/dev/null; then
  echo "not caught: the SSH layer through app/core/x/a.h and b.h"
  exit 1
fi
# Allowed directions stay allowed.
rm -rf "$tmp/tree" && mkdir -p "$tmp/tree/app/ui/x" "$tmp/tree/app/state"
printf '#include "app/state/app_state.h"\n#include "app/l10n/app_localizations.h"\n' >"$tmp/tree/app/ui/x/a.cpp"
printf '#include "app/core/hosts/host.h"\n#include "platform/ssh/ssh_client.h"\n' >"$tmp/tree/app/state/a.cpp"
"$check" "$tmp/tree" || { echo "an allowed include was refused"; exit 1; }
echo "layer rules hold"
