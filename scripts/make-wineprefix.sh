#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix for the tests and the demo:
#   make-wineprefix.sh PREFIX
# Mono and Gecko are not installed; "Microsoft YaHei", the font of the skin,
# is mapped to WenQuanYi Micro Hei, which draws Latin, accents and Chinese.
set -euo pipefail
. "$(dirname "$0")/host-tools.sh"
prefix=${1:?usage: make-wineprefix.sh PREFIX}
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

if [ -d "$prefix" ]; then
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
fi
mkdir -p "$(dirname "$prefix")"
# Wine links the user's Desktop, Documents, Music... to the host's home
# folder. A test that deletes inside one of them would delete the host's
# files: give wineboot a scratch home, then make every such link a plain
# folder of the prefix.
mkdir -p "$prefix.home"
HOME="$prefix.home" wineboot -i >/dev/null 2>&1
wineserver -w
find "$prefix/drive_c/users" -type l | while read -r link; do
  rm -f "$link"
  mkdir -p "$link"
done
rm -rf "$prefix.home"
if find "$prefix/drive_c" -type l | grep -q .; then
  echo "make-wineprefix: links out of the prefix remain:" >&2
  find "$prefix/drive_c" -type l -printf '  %p -> %l\n' >&2
  exit 1
fi

font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ -f "$font" ] || { echo "make-wineprefix: $font is missing (fonts-wqy-microhei)" >&2; exit 1; }
cp "$font" "$prefix/drive_c/windows/Fonts/"
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
for view in 32 64; do
  wine reg add "$key" /v "Microsoft YaHei" /t REG_SZ /d "WenQuanYi Micro Hei" /f /reg:$view >/dev/null 2>&1
done
wineserver -w
echo "make-wineprefix: $prefix ready"
