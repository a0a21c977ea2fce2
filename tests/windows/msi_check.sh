#!/usr/bin/env bash
# The installer under Wine, as an office's IT would use it:
#   msi_check.sh MSI DEPLOY WORKDIR
# silent per-machine install, a newer package over it (one entry left, the
# newer one), an older package refused over the newer, silent uninstall; after
# it nothing of the program is left but the user's own settings file.
# Needs the run's prefix (OMBRIX_WINEPREFIX, the wine_prefix fixture).
set -uo pipefail
msi=$1
deploy=$2
work=$3
repo=$(cd "$(dirname "$0")/../.." && pwd)
: "${OMBRIX_WINEPREFIX:?the Wine prefix}"
export WINEPREFIX=$OMBRIX_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
wine=/usr/lib/wine/wine64
[ -x $wine ] || wine=$(command -v wine64)
server="$(dirname "$wine")/wineserver"
[ -x "$server" ] || server=wineserver

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

[ -f "$msi" ] || { echo "no MSI at $msi (scripts/build-windows.sh makes it)"; exit 1; }
command -v msiinfo >/dev/null || { echo "missing msiinfo (msitools)"; exit 1; }

winpath() { local p; p=$(readlink -f "$1"); printf 'Z:%s' "${p//\//\\}"; }
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v k="$2" '$1 == k {print $2}'; }
msiexec() { "$wine" msiexec "$@" >/dev/null 2>&1; local rc=$?; "$server" -w; return $rc; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# One value of the product's uninstall entry; empty when there is none.
arp() { "$wine" reg query "$uninstall_key\\$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n {sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print}'; }

drive=$WINEPREFIX/drive_c
installed="$drive/Program Files/Ombrix Toolbox"
# A text in a .lnk file, which keeps the target in the local code page and
# the other paths in UTF-16.
lnk_has() {
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); t = sys.argv[2]
sys.exit(t.encode("utf-16-le") not in d and t.encode("latin-1") not in d)' "$1" "$2"
}
shortcut() { find "$drive" -path '*/Start Menu/Programs/Ombrix Toolbox.lnk' 2>/dev/null | head -1; }

version=$(property "$msi" ProductVersion)
code=$(property "$msi" ProductCode)
IFS=. read -r major minor patch <<< "$version"
newer_version=$major.$minor.$((patch + 1))
rm -rf "$work"
mkdir -p "$work"
bash "$repo/scripts/make-msi.sh" "$deploy" "$work" "$newer_version" >/dev/null || { echo "cannot pack the newer MSI"; exit 1; }
newer=$work/ombrix-toolbox-$newer_version-x64.msi
newer_code=$(property "$newer" ProductCode)
echo "package $version $code; newer $newer_version $newer_code"

# Leftovers of an earlier, interrupted run.
msiexec /x "$(winpath "$newer")" /qn
msiexec /x "$(winpath "$msi")" /qn

# --- install ---------------------------------------------------------------------
check "silent install exits 0" msiexec /i "$(winpath "$msi")" /qn
check "program installed under Program Files" cmp -s "$deploy/ombrix-toolbox.exe" "$installed/ombrix-toolbox.exe"
check "every deployed file installed" diff <(cd "$deploy" && find . -type f | LC_ALL=C sort) \
  <(cd "$installed" 2>/dev/null && find . -type f | LC_ALL=C sort)
lnk=$(shortcut)
check "Start-menu shortcut made" test -n "$lnk"
check "shortcut starts the installed program" lnk_has "$lnk" 'C:\Program Files\Ombrix Toolbox\ombrix-toolbox.exe'
icon="$drive/windows/Installer/$code/AppIcon.ico"
check "shortcut's icon is the app's icon" cmp -s "$icon" "$repo/windows/runner/resources/app_icon.ico"
check "shortcut names its icon" lnk_has "$lnk" "C:\\windows\\Installer\\$code\\AppIcon.ico"
check "uninstall entry named Ombrix Toolbox" test "$(arp "$code" DisplayName)" = "Ombrix Toolbox"
check "uninstall entry has version $version" test "$(arp "$code" DisplayVersion)" = "$version"
check "uninstall entry has publisher Ombrix" test "$(arp "$code" Publisher)" = "Ombrix"
check "uninstall entry has the install folder" test "$(arp "$code" InstallLocation)" = 'C:\Program Files\Ombrix Toolbox\'

# The user's own settings file, as the program writes it.
settings_dir=$(find "$drive/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' ! -path '*/Public/*' | head -1)/Ombrix/"Ombrix Toolbox"
mkdir -p "$settings_dir"
printf 'ctrl_shift_a' > "$settings_dir/ombrix_hotkey.txt"

# --- upgrade ---------------------------------------------------------------------
check "newer package installs over it" msiexec /i "$(winpath "$newer")" /qn
check "older uninstall entry gone" test -z "$(arp "$code" DisplayName)"
check "newer uninstall entry has version $newer_version" test "$(arp "$newer_code" DisplayVersion)" = "$newer_version"
check "program still installed after the upgrade" cmp -s "$deploy/ombrix-toolbox.exe" "$installed/ombrix-toolbox.exe"
check "one shortcut after the upgrade" test "$(find "$drive" -path '*/Start Menu/Programs/Ombrix Toolbox.lnk' | wc -l)" = 1
if msiexec /i "$(winpath "$msi")" /qn; then fail "older package refused over the newer"; else pass "older package refused over the newer"; fi
check "newer version still installed" test "$(arp "$newer_code" DisplayVersion)" = "$newer_version"

# --- uninstall -------------------------------------------------------------------
check "silent uninstall exits 0" msiexec /x "$(winpath "$newer")" /qn
check "install folder removed" test ! -e "$installed"
check "shortcut removed" test -z "$(shortcut)"
check "uninstall entry removed" test -z "$(arp "$newer_code" DisplayName)"
check "cached icon removed" test ! -e "$drive/windows/Installer/$newer_code"
check "the user's settings file kept" test "$(cat "$settings_dir/ombrix_hotkey.txt" 2>/dev/null)" = ctrl_shift_a
# Where an installer writes (the program's own temporary files are its business).
left=$(find "$drive/Program Files" "$drive/ProgramData" "$drive/windows/Installer" "$drive/users" \
  -iname '*ombrix*' ! -path '*/Temp/*' ! -path "$settings_dir*" ! -path "$(dirname "$settings_dir")" 2>/dev/null)
check "nothing else of the program left on C:" test -z "$left"
[ -z "$left" ] || echo "$left"
rm -rf "$(dirname "$settings_dir")"

echo "$failures failed"
[ $failures -eq 0 ]
