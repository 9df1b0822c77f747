#!/usr/bin/env bash
# A draft shipped to a machine its author never saw, in a throw-away prefix
# (scripts/run-in-destructive-prefix). Acme Paint, built with NSIS from installers/vendor_product.nsi
# (its folder below the vendor's, the vendor's shared library counted in SharedDLLs, a Start menu
# group below the vendor's, keys below the vendor's, a Word add-in, a type offered for .txt, and a
# helper for the user in the user's Programs folder with the user's uninstall entry), is drafted on
# a machine without any other Acme product, Office or per-user program. Then the vendor's first
# product Acme Writer, another vendor's Word add-in and another per-user program are installed,
# and the draft is checked and run: Acme Paint is gone, and all of the others are whole.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/wine-env"
. "$root/tests/draft/helpers.sh"
new_workspace draft-other-machine

# The installers, built here from their scripts.
build_installer paint.exe vendor_product.nsi -DVENDOR=Acme -DPRODUCT=Paint -DWORD_ADDIN -DPER_USER_HELPER \
  '-DADDIN_CLASS={6D0E5A10-2F4B-4C8E-9B21-AC0000000001}'
build_installer writer.exe vendor_product.nsi -DVENDOR=Acme -DPRODUCT=Writer
build_installer notes.exe per_user_program.nsi '-DNAME=Zeta Notes'

# A bare machine: no Office, no .txt type, no per-user program (other tests leave such keys in
# the prefix this one is a copy of).
for key in 'HKCU\Software\Microsoft\Office' 'HKLM\SOFTWARE\Microsoft\Office|/reg:32' \
           'HKLM\SOFTWARE\Microsoft\Office|/reg:64' 'HKCR\.txt' \
           'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
  w reg delete "${key%|*}" /f "$(echo "$key|/reg:64" | cut -d'|' -f2)"
done
user_programs=$(wine winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)/Programs
rm -rf "$user_programs"

start=$(date +%s)
wine "$draft" snapshot "$win\\before.snapshot" </dev/null 2>/dev/null || fail "the first snapshot"
w "$win\\paint.exe" /S
snapshot_and_draft before.snapshot after.snapshot
pf='?PROGRAM_FILES?'
expect_in_draft "$work/QuorvexTool.xml" \
  '<Product ProductName="Acme Paint" InstallPathInstallerDisplayName="Acme Paint" InstallPathProductRegValue="HKEY_LOCAL_MACHINE\SOFTWARE\Acme\Paint\InstallDir">' \
  '<Product ProductName="Acme Paint Helper" InstallPathProductRegValue="HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmePaintHelper\InstallLocation">' \
  "<DeleteFolder Path=\"?INSTALLPATH?\"/>" \
  "<DeleteFolder Path=\"${pf}Acme\\Paint\"/>" \
  "<DeleteFolder Path=\"${pf}Acme\" OnlyIfEmpty=\"yes\"/>" \
  '<RemoveSharedFile Path="?PROGRAM_FILES_COMMON?Acme\AcmeCore.dll"/>' \
  '<DeleteFolder Path="?PROGRAM_FILES_COMMON?Acme" OnlyIfEmpty="yes"/>' \
  '<DeleteFolder Path="?COMMON_PROGRAMS?Acme\Acme Paint"/>' \
  '<DeleteFolder Path="?COMMON_PROGRAMS?Acme" OnlyIfEmpty="yes"/>' \
  '<DeleteFolder Path="?LOCAL_APPDATA?Programs" OnlyIfEmpty="yes"/>' \
  '<DeleteRegKey KeyPath="HKEY_LOCAL_MACHINE\SOFTWARE\Acme\Paint"/>' \
  '<DeleteRegKey KeyPath="HKEY_LOCAL_MACHINE\SOFTWARE\Acme" OnlyIfEmpty="yes"/>' \
  '<DeleteRegKey KeyPath="HKEY_CURRENT_USER\Software\Acme\Paint"/>' \
  '<DeleteRegKey KeyPath="HKEY_CURRENT_USER\Software\Acme" OnlyIfEmpty="yes"/>' \
  '<UninstallOfficeAddin AppName="Word" ProgID="AcmePaint.Connect"/>' \
  '<!-- New, and a container the tool protects, so a run leaves it (empty): HKEY_CURRENT_USER\Software\Microsoft\Office -->' \
  '<DeleteRegValue ValuePath="HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.txt\OpenWithProgids\AcmePaint.Document"/>' \
  '<!-- New, and a container the tool protects, so a run leaves it (empty): HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.txt -->' \
  '<RemoveUninstallReg DisplayName="Acme Paint"/>' \
  '<DeleteRegKey KeyPath="HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmePaintHelper"/>' \
  -- \
  'Delete(Folder|RegKey) (Path|KeyPath)="[^"]*(Acme|Programs|Office|Uninstall|\.txt)"/>' \
  'ProductName="Programs"'

echo "== Acme Writer, another vendor's Word add-in and another per-user program"
w "$win\\writer.exe" /S
w "$win\\notes.exe" /S
w reg add 'HKCU\Software\Microsoft\Office\Word\Addins\Zeta.Connect' /v LoadBehavior /t REG_DWORD /d 3 /f
w reg add 'HKLM\SOFTWARE\Microsoft\Office\Word\Addins\Zeta.Connect' /v LoadBehavior /t REG_DWORD /d 3 /f /reg:32
shareddlls='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs'
core='C:\Program Files (x86)\Common Files\Acme\AcmeCore.dll'
[ "$(value_of "$shareddlls" "$core" /reg:32)" = 0x2 ] || fail "both products do not count the shared library"

echo "== /check and the run"
code=$(run_tool /check /q | tee /dev/stderr | tail -n 1)
[ "$code" = 0 ] || fail "/check exits with $code"
code=$(run_tool /q | tee /dev/stderr | tail -n 1)
[ "$code" = 0 ] || fail "the run exits with $code"

echo "== What is left"
pf86="$c/Program Files (x86)"
smprograms="$c/ProgramData/Microsoft/Windows/Start Menu/Programs"
for gone in "$pf86/Acme/Paint" "$smprograms/Acme/Acme Paint" "$user_programs/Acme Paint Helper"; do
  [ ! -e "$gone" ] || fail "Acme Paint's $gone is still there"
done
for kept in "$pf86/Acme/Writer/Writer.exe" "$pf86/Acme/Writer/uninstall.exe" "$pf86/Common Files/Acme/AcmeCore.dll" \
            "$smprograms/Acme/Acme Writer/Writer.lnk" "$user_programs/Zeta Notes/notes.exe"; do
  [ -f "$kept" ] || fail "$kept is gone"
done
[ "$(value_of "$shareddlls" "$core" /reg:32)" = 0x1 ] || fail "the shared library's count is not Acme Writer's 1"
# Keys as "key|view".
for key in 'HKLM\SOFTWARE\Acme\Writer|/reg:32' 'HKCU\Software\Acme\Writer' \
           'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\AcmeWriter|/reg:32' \
           'HKCU\Software\Microsoft\Office\Word\Addins\Zeta.Connect' \
           'HKLM\SOFTWARE\Microsoft\Office\Word\Addins\Zeta.Connect|/reg:32' \
           'HKCU\Software\Zeta Notes' 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zeta Notes'; do
  key_exists "${key%|*}" "$(echo "$key|/reg:64" | cut -d'|' -f2)" || fail "$key is gone"
done
for key in 'HKLM\SOFTWARE\Acme\Paint|/reg:32' 'HKCU\Software\Acme\Paint' \
           'HKCU\Software\Microsoft\Office\Word\Addins\AcmePaint.Connect' 'HKCR\AcmePaint.Connect' \
           'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmePaintHelper' \
           'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\AcmePaint|/reg:32'; do
  ! key_exists "${key%|*}" "$(echo "$key|/reg:64" | cut -d'|' -f2)" || fail "$key is still there"
done
wine reg query 'HKCR\.txt\OpenWithProgids' /v AcmePaint.Document >/dev/null 2>&1 && fail "the .txt type offer is still there"
echo "other machine: $(( $(date +%s) - start )) s"
[ "$failures" -eq 0 ] && echo "other machine passed"
exit $(( failures > 0 ))
