#!/usr/bin/env bash
# Plays one entrance on this terminal in the demo folder, with a generated local drop file.
# GRODLIN_SYSOP=1 plays at sysop level; GRODLIN_CALLER="First Last" names the caller.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${GRODLIN_DEMO_DIR:-$root/demo}
mkdir -p "$demo"
caller=${GRODLIN_CALLER:-Demo Caller}
first=${caller%% *}
last=""
[ "$first" != "$caller" ] && last=${caller#* }
level=10
[ "${GRODLIN_SYSOP:-0}" = 1 ] && level=255
printf '%s\r\n' "THE DEMO BOARD" "Sysop" "Demo" "COM0" "38400 BAUD,N,8,1" "0" \
  "$first" "$last" "Hometown" "1" "$level" "60" "-1" > "$demo/DORINFO1.DEF"
cd "$demo"
exec "${GRODLIN_BUILD_DIR:-$root/build}/grodlin" "$demo" 1
