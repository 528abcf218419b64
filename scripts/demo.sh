#!/usr/bin/env bash
# Plays one entrance on this terminal in the demo folder, with a generated local drop file.
# GRODLIN_SYSOP=1 plays at sysop level; GRODLIN_CALLER="First Last" names the caller.
# --new starts the demo league afresh: the league's files in the demo folder are removed first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${GRODLIN_DEMO_DIR:-$root/demo}
case "${1:-}" in
  "") ;;
  --new)
    # Only the files the game keeps: the demo folder may be one of the user's own.
    for f in Grodlin.Dat Grodlin.Lck Grodlin.New bulletin.gbl hallfame.gbl hallfame.top \
             pinfile.grb Sysop.log DORINFO1.DEF; do
      rm -f "$demo/$f"
    done
    echo "A new demo league in $demo."
    # The game's title clears the screen at once: long enough to read the line first.
    if [ -t 1 ]; then sleep 2; fi
    ;;
  *) echo "usage: $0 [--new]   (--new: start the demo league afresh)" >&2; exit 2 ;;
esac
mkdir -p "$demo"
caller=${GRODLIN_CALLER:-Demo Caller}
first=${caller%% *}
last=""
[ "$first" != "$caller" ] && last=${caller#* }
level=10
[ "${GRODLIN_SYSOP:-0}" = 1 ] && level=255
# The board's name is shown as "Welcome to the <name> Grodlin Arena".
printf '%s\r\n' "DEMO BOARD" "Sysop" "Demo" "COM0" "38400 BAUD,N,8,1" "0" \
  "$first" "$last" "Hometown" "1" "$level" "60" "-1" > "$demo/DORINFO1.DEF"
cd "$demo"
exec "${GRODLIN_BUILD_DIR:-$root/build}/grodlin" "$demo" 1
