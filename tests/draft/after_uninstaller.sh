#!/usr/bin/env bash
# A draft run after the product's own uninstaller, in a throw-away prefix
# (scripts/run-in-destructive-prefix). Acme Paint (installers/vendor_product.nsi, built here with
# NSIS) shares the vendor's library, a COM server counted in SharedDLLs, with Acme Writer. It is
# drafted on a bare machine; then Acme Writer is installed, and the draft is run twice: after Acme
# Paint's uninstaller stopped half-way (its entry and its count released, its folder and keys
# left), and after it ran to its end. Both times Acme Paint is gone, and Acme Writer's library,
# its count and its class are as Acme Writer needs them.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/wine-env"
c="$WINEPREFIX/drive_c"
work="$c/draft-after-uninstaller"
win='C:\draft-after-uninstaller'
. "$root/tests/draft/helpers.sh"
w() { wine "$@" </dev/null >/dev/null 2>&1; }
rm -rf "$work" && mkdir -p "$work"
cp "$QUORVEX_BUILD/bin/QuorvexTool.exe" "$work/"

program=$QUORVEX_BUILD/bin/demo_server.dll
build_installer() { # output defines...
  local out=$1
  shift
  makensis -V1 -DOUT="$work/$out" -DPROGRAM="$program" -DSHARED="$program" -DVENDOR=Acme -DSHARED_SERVER "$@" \
    "$root/tests/draft/installers/vendor_product.nsi" >/dev/null || { fail "makensis $out"; exit 1; }
}
build_installer paint.exe -DPRODUCT=Paint
build_installer paint-half.exe -DPRODUCT=Paint -DHALF_DONE
build_installer writer.exe -DPRODUCT=Writer

start=$(date +%s)
wine "$draft" snapshot "$win\\before.snapshot" </dev/null 2>/dev/null || fail "the first snapshot"
w "$win\\paint-half.exe" /S
snapshot_and_draft before.snapshot after.snapshot
expect_in_draft "$work/QuorvexTool.xml" \
  '<UnregisterDll DllPath="?PROGRAM_FILES_COMMON?Acme\AcmeCore.dll"/>' \
  '<RemoveSharedFile Path="?PROGRAM_FILES_COMMON?Acme\AcmeCore.dll"/>' \
  -- 'DeleteFile[^>]*AcmeCore' 'CLSID'
# The library's count is released before the folders that could hold it go.
expect_before "$work/QuorvexTool.xml" '<RemoveSharedFile' '<DeleteFolder'
w "$win\\writer.exe" /S

pf86="$c/Program Files (x86)"
shareddlls='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs'
core='C:\Program Files (x86)\Common Files\Acme\AcmeCore.dll'
server_class='HKCR\CLSID\{6D0E5A10-2F4B-4C8E-9B21-DE0000000300}\InprocServer32'
# After each run: Acme Paint is gone, Acme Writer and its share of the library are whole.
check_after() {
  local when=$1
  [ ! -e "$pf86/Acme/Paint" ] || fail "$when: Acme Paint's folder is still there"
  key_exists 'HKLM\SOFTWARE\Acme\Paint' /reg:32 && fail "$when: Acme Paint's key is still there"
  [ -f "$pf86/Acme/Writer/Writer.exe" ] || fail "$when: Acme Writer's program is gone"
  [ -f "$pf86/Common Files/Acme/AcmeCore.dll" ] || fail "$when: the shared library is gone"
  [ "$(value_of "$shareddlls" "$core" /reg:32)" = 0x1 ] || fail "$when: the library's count is not Acme Writer's 1"
  [ "$(value_of "$server_class" '' /reg:32)" = "$core" ] || fail "$when: the library's class is gone"
}

echo "== After an uninstaller that stopped half-way"
w "$pf86\\Acme\\Paint\\uninstall.exe" /S "_?=C:\\Program Files (x86)\\Acme\\Paint"
[ "$(value_of "$shareddlls" "$core" /reg:32)" = 0x1 ] || fail "the half-done uninstaller left a count other than 1"
code=$(run_tool /q | tee /dev/stderr | tail -n 1)
[ "$code" = 0 ] || fail "half done: the run exits with $code"
check_after "half done"

echo "== After the uninstaller ran to its end"
w "$win\\paint.exe" /S
# A file the program wrote itself, which its uninstaller does not know: the folder stays, and
# neither the entry nor the product's value is left to name it.
echo "recent files" > "$pf86/Acme/Paint/recent.log"
w "$pf86\\Acme\\Paint\\uninstall.exe" /S "_?=C:\\Program Files (x86)\\Acme\\Paint"
code=$(run_tool /q | tee /dev/stderr | tail -n 1)
[ "$code" = 0 ] || fail "completed: the run exits with $code"
check_after "completed"
echo "after the uninstaller: $(( $(date +%s) - start )) s"
[ "$failures" -eq 0 ] && echo "after the uninstaller passed"
exit $(( failures > 0 ))
