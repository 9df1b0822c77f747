#!/usr/bin/env bash
# The draft's proof, run in a throw-away prefix (scripts/run-in-destructive-prefix): a snapshot,
# the demonstration product's installation (files in both Program Files folders, keys in both
# views, a shared count raised on another product's library, a COM server registered by regsvr32,
# a context-menu handler, a file type taken over from another program, a Word add-in, a printer
# driver with a printer, a package installed by msiexec), a second snapshot, the draft, /check on
# it, a quiet run of the tool on it, Wine's restart, and a third snapshot that must equal the first
# outside the excluded places, with what the other programs had kept as it was.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/wine-env"
. "$root/scripts/demo-seed"
work="$c/draft-round-trip"
win='C:\draft-round-trip'
. "$root/tests/draft/helpers.sh"

rm -rf "$work" && mkdir -p "$work"
cp "$QUORVEX_BUILD/bin/QuorvexTool.exe" "$work/"

# Two products installed by msiexec that share a component (the same component code, one file in
# a folder of both) and an upgrade code: the earlier edition is there before, the later one comes
# with the demonstration product.
packages="$c/draft-round-trip-packages"
parts_upgrade={6D0E5A10-2F4B-4C8E-9B21-DE00000000F2}
earlier_parts={6D0E5A10-2F4B-4C8E-9B21-DE0000000002}
later_parts={6D0E5A10-2F4B-4C8E-9B21-DE0000000003}
build_parts() {
  (cd "$root/tests/registry/packages" && wixl -a x86 -o "$packages/$1" -D "Name=$2" -D ProductCode=$3 \
     -D UpgradeCode=$parts_upgrade -D Scope=perMachine -D Folder=$4 shared_component_product.wxs)
}
rm -rf "$packages" && mkdir -p "$packages"
build_parts earlier.msi 'Demo Writer Parts 1.0' $earlier_parts DemoWriterParts1 || fail "building the earlier parts"
build_parts later.msi 'Demo Writer Parts 2.0' $later_parts DemoWriterParts2 || fail "building the later parts"
# The installer's packed form of a product code, which names its keys: the first three groups
# reversed, then each byte of the rest with its two hex digits swapped.
packed() {
  local g=${1//[\{\}-]/} out i
  out=$(rev <<<"${g:0:8}")$(rev <<<"${g:8:4}")$(rev <<<"${g:12:4}")
  for ((i = 16; i < 32; i += 2)); do out+=${g:i+1:1}${g:i:1}; done
  echo "$out"
}

remove_demo_leftovers
seed_other_programs
w msiexec /i 'C:\draft-round-trip-packages\earlier.msi' /qn || fail "installing the earlier parts"
earlier_cache=$(value_of "HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products\\$(packed $earlier_parts)\InstallProperties" LocalPackage)
[ -n "$earlier_cache" ] || fail "the earlier parts have no cached package"
wine "$draft" snapshot "$win\\first.snapshot" </dev/null 2>/dev/null || fail "the first snapshot"
start=$(date +%s)
install_demo_product
w msiexec /i 'C:\draft-round-trip-packages\later.msi' /qn || fail "installing the later parts"
later_cache=$(value_of "HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products\\$(packed $later_parts)\InstallProperties" LocalPackage)
[ -n "$later_cache" ] || fail "the later parts have no cached package"
# Libraries in both system folders, which a 32-bit program reaches under two names.
echo "64-bit system library" > "$c/windows/system32/demowriter64.dll"
echo "32-bit system library" > "$c/windows/syswow64/demowriter32.dll"
# Places outside the software keys and the shell's folders: a folder at the drive's root, a file
# in the user's Documents, and a value in the user's and in the machine's environment.
mkdir -p "$c/Demo Writer Data" && echo data > "$c/Demo Writer Data/index.db"
documents="$(wine winepath -u "$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')" 2>/dev/null)/Documents"
echo letter > "$documents/Demo Writer letter.txt"
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
w reg add 'HKCU\Environment' /v DEMOWRITER_HOME /d "$product" /f
w reg add "$environment" /v DEMOWRITER_LICENCE /d demo /f
snapshot_and_draft first.snapshot second.snapshot

# What the draft must hold for this installation, line by line.
expect() { grep -qF -- "$1" "$work/QuorvexTool.xml" || fail "the draft lacks: $1"; }
expect '<Product ProductName="Demo Writer 2.0" InstallPathInstallerDisplayName="Demo Writer 2.0">'
expect '<Product ProductName="Demo Writer Help">'
expect '<UnregisterDll DllPath="?INSTALLPATH?DemoServer.dll"/>'
expect '<DeleteFolder Path="?INSTALLPATH?"/>'
expect '<DeleteFolder Path="?PROGRAM_FILES?Demo Writer"/>'
expect '<DeleteFolder Path="C:\Program Files\Demo Writer"/>'
expect '<!-- No placeholder names the 64-bit folder C:\Program Files: paths in it are written as this machine spells them'
expect '<DeleteFolder Path="?COMMON_APPDATA?Demo Writer"/>'
expect '<DeleteFolder Path="?PROGRAM_FILES_COMMON?Demo Vendor" OnlyIfEmpty="yes"/>'
expect '<DeleteFile Path="?WINDOWS?Sysnative\demowriter64.dll"/>'
expect '<DeleteFile Path="?SYSTEM?demowriter32.dll"/>'
expect '<RemoveSharedFile Path="?PROGRAM_FILES_COMMON?Demo Vendor\demoshared.dll"/>'
expect '<RemoveSharedFile Path="?PROGRAM_FILES_COMMON?Other Vendor\sharedcore.dll"/>'
expect '<DeleteRegKey KeyPath="HKEY_LOCAL_MACHINE\SOFTWARE\Demo Vendor\Demo Writer"/>'
expect '<DeleteRegKey KeyPath="HKEY_LOCAL_MACHINE\SOFTWARE\Demo Vendor\Demo Writer" RegView64="yes"/>'
expect '<DeleteRegKey KeyPath="HKEY_LOCAL_MACHINE\SOFTWARE\Demo Vendor" OnlyIfEmpty="yes"/>'
expect '<DeleteRegKey KeyPath="HKEY_LOCAL_MACHINE\SOFTWARE\Demo Vendor" OnlyIfEmpty="yes" RegView64="yes"/>'
expect '<DeleteRegValue ValuePath="HKEY_CURRENT_USER\Software\Demo Vendor\Shared\LastUser"/>'
expect '<DeleteRegKey KeyPath="HKEY_CURRENT_USER\Software\Demo Vendor" OnlyIfEmpty="yes"/>'
expect '<RemoveMsiReg ProductName="Demo Writer Help"/>'
expect '<RemoveMsiReg ProductName="Demo Writer Parts 2.0"/>'
expect '<UnregisterShellExtension Extension=".demotext" ShellExtCLSID="{6D0E5A10-2F4B-4C8E-9B21-DE0000000100}"/>'
expect '<UnregisterDefaultProgram Extension=".demotext" DocumentName="DemoWriter.Document"/>'
expect '<UninstallOfficeAddin AppName="Word" ProgID="DemoWriter.Connect"/>'
expect '<DeletePrinterDriver PrinterDriverName="Demo Writer PDF Driver" DriverFileName="demowriterpdf.dll"/>'
expect '<RemoveUninstallReg DisplayName="Demo Writer 2.0"/>'
expect '<RemoveUninstallReg DisplayName="Demo Writer Help"/>'
expect '<DeleteFolder Path="C:\Demo Writer Data"/>'
expect '<DeleteFile Path="?PERSONAL?Demo Writer letter.txt"/>'
expect '<RemoveEnvironmentEntry Name="DEMOWRITER_HOME" Scope="user"/>'
expect '<RemoveEnvironmentEntry Name="DEMOWRITER_LICENCE" Scope="machine"/>'
# The other programs' things are no command's.
if grep -E 'DeleteRegKey[^>]*DemoViewer|DeleteFile[^>]*sharedcore' "$work/QuorvexTool.xml"; then
  fail "the draft removes what another program had"
fi
# What a command removes is not written again as a key or value.
if grep -vF 'OnlyIfEmpty="yes"' "$work/QuorvexTool.xml" | grep -E '<DeleteReg(Key|Value)[^>]*(DemoWriter\.Document|CLSID|Uninstall|SharedDLLs|Approved|\.demotext|Addins|DemoWriter\.Connect|\\Installer\\)'; then
  fail "the draft deletes keys or values that its commands remove"
fi

echo "== QuorvexTool.exe /check /q on the draft"
code=$(exit_code_of "$win\\QuorvexTool.exe" /check /q)
tool_log
[ "$code" = 0 ] || fail "/check exits with $code"
tool_log | grep -qx 'Check complete: 0 findings' || fail "/check found something"

echo "== QuorvexTool.exe /q on the draft"
code=$(exit_code_of "$win\\QuorvexTool.exe" /q)
tool_log
[ "$code" = 0 ] || [ "$code" = 3010 ] || fail "the run exits with $code"
w wineboot -r

echo "== What the other programs had"
[ "$(value_of 'HKCR\.demotext')" = DemoViewer.Text ] || fail ".demotext does not open with DemoViewer.Text again"
wine reg query 'HKCR\DemoViewer.Text\shellex\ContextMenuHandlers\DemoViewerMenu' >/dev/null 2>&1 ||
  fail "Demo Viewer's context-menu handler is gone"
[ "$(value_of "$shareddlls" "$othershared_win" /reg:32)" = 0x1 ] || fail "the other product's shared count is not 1"
[ -f "$othershared/sharedcore.dll" ] || fail "the other product's shared library is gone"
[ ! -e "$c/windows/system32/demowriter64.dll" ] || fail "the 64-bit system library is still there"

echo "== What the installer kept of the earlier parts"
[ ! -e "$(wine winepath -u "$later_cache" 2>/dev/null)" ] || fail "the later parts' cached package is still there"
[ -e "$(wine winepath -u "$earlier_cache" 2>/dev/null)" ] || fail "the earlier parts' cached package is gone"

echo "== A third snapshot against the first"
wine "$draft" snapshot "$win\\third.snapshot" </dev/null 2>/dev/null || fail "the third snapshot"
status=0
wine "$draft" draft "$win\\first.snapshot" "$win\\third.snapshot" /out "$win\\third.xml" </dev/null || status=$?
# Nothing differs (exit 2), or only what the tool protects: the containers new with the product
# where the prefix had none (the installer's lists, Office's keys), noted as left empty.
[ "$status" -eq 2 ] || [ "$status" -eq 0 ] || fail "the third snapshot against the first drafts with $status"
[ "$status" -eq 2 ] || cat "$work/third.xml"
[ "$status" -eq 0 ] &&
  grep -E '^ *<[A-Z]' "$work/third.xml" | grep -vE '<(QuorvexTool|Product) ' && fail "the third snapshot differs from the first"
[ "$status" -eq 0 ] && grep -E '^ +<!--' "$work/third.xml" | grep -vF 'New, and a container the tool protects' &&
  fail "the third snapshot differs from the first in more than the protected containers"
# The installer still removes the earlier parts itself, with the file they shared.
w msiexec /x $earlier_parts /qn || fail "msiexec cannot remove the earlier parts"
[ ! -e "$c/Program Files (x86)/QuorvexSharedParts/shared.txt" ] || fail "the shared file stays after msiexec"
key_exists "HKLM\SOFTWARE\Classes\Installer\Products\\$(packed $earlier_parts)" &&
  fail "the earlier parts are registered after msiexec removed them"
echo "round trip: $(( $(date +%s) - start )) s from the installation on"
[ "$failures" -eq 0 ] && echo "round trip passed"
exit $(( failures > 0 ))
