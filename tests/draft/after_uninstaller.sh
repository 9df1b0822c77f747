#!/usr/bin/env bash
# A draft run after the product's own uninstaller, in a throw-away prefix
# (scripts/run-in-destructive-prefix). Acme Paint (installers/vendor_product.nsi, built here with
# NSIS) shares the vendor's library, a COM server counted in SharedDLLs, with Acme Writer. It is
# drafted on a bare machine; then Acme Writer is installed, and the draft is run twice: after Acme
# Paint's uninstaller stopped half-way (its entry and its count released, its folder and keys
# left), and after it ran to its end. Both times Acme Paint is gone, and Acme Writer's library,
# its count and its class are as Acme Writer needs them. Last, run after the uninstaller of the
# library's last user, the draft finds the library gone, which is no failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/wine-env"
. "$root/tests/draft/helpers.sh"
new_workspace draft-after-uninstaller
# The vendor's library is a COM server that the library macros register and count.
for product in Paint Writer; do
  build_installer "${product,,}.exe" vendor_product.nsi -DVENDOR=Acme -DPRODUCT=$product -DSHARED_SERVER
done
build_installer paint-half.exe vendor_product.nsi -DVENDOR=Acme -DPRODUCT=Paint -DSHARED_SERVER -DHALF_DONE

start=$(date +%s)
wine "$draft" snapshot "$win\\before.snapshot" </dev/null 2>/dev/null || fail "the first snapshot"
w "$win\\paint-half.exe" /S
snapshot_and_draft before.snapshot after.snapshot
expect_in_draft "$work/QuorvexTool.xml" \
  '<Product ProductName="Acme Paint" InstallPathInstallerDisplayName="Acme Paint" InstallPathProductRegValue="HKEY_LOCAL_MACHINE\SOFTWARE\Acme\Paint\InstallDir">' \
  '<UnregisterDll DllPath="?PROGRAM_FILES_COMMON?Acme\AcmeCore.dll"/>' \
  '<RemoveSharedFile Path="?PROGRAM_FILES_COMMON?Acme\AcmeCore.dll"/>' \
  -- 'DeleteFile[^>]*AcmeCore' 'CLSID'
# The library's count is released before the folders that could hold it go.
expect_before "$work/QuorvexTool.xml" '<RemoveSharedFile' '<DeleteFolder'

pf86="$c/Program Files (x86)"
smprograms="$c/ProgramData/Microsoft/Windows/Start Menu/Programs"
shareddlls='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs'
core='C:\Program Files (x86)\Common Files\Acme\AcmeCore.dll'
server_class='HKCR\CLSID\{6D0E5A10-2F4B-4C8E-9B21-DE0000000300}\InprocServer32'
count_of_core() { value_of "$shareddlls" "$core" /reg:32; }
# The machine as the case needs it, before the tool runs: a fixture that is not so fails here, not
# as a fault of the tool.
expect_machine() { # when count
  [ "$(count_of_core)" = "$2" ] || fail "$1: the library's count is $(count_of_core), not $2"
  [ "$(value_of "$server_class" '' /reg:32)" = "$core" ] || fail "$1: the library's class is not registered"
}
w "$win\\writer.exe" /S
expect_machine "both installed" 0x2

# After each run: Acme Paint is gone, Acme Writer and its share of the library are whole.
check_after() {
  local when=$1
  [ ! -e "$pf86/Acme/Paint" ] || fail "$when: Acme Paint's folder is still there"
  [ ! -e "$smprograms/Acme/Acme Paint" ] || fail "$when: Acme Paint's Start menu group is still there"
  key_exists 'HKLM\SOFTWARE\Acme\Paint' /reg:32 && fail "$when: Acme Paint's key is still there"
  key_exists 'HKCU\Software\Acme\Paint' && fail "$when: Acme Paint's user key is still there"
  for kept in "$pf86/Acme/Writer/Writer.exe" "$pf86/Acme/Writer/uninstall.exe" "$pf86/Common Files/Acme/AcmeCore.dll" \
              "$smprograms/Acme/Acme Writer/Writer.lnk"; do
    [ -f "$kept" ] || fail "$when: $kept is gone"
  done
  for key in 'HKLM\SOFTWARE\Acme\Writer' 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\AcmeWriter'; do
    key_exists "$key" /reg:32 || fail "$when: $key is gone"
  done
  [ "$(count_of_core)" = 0x1 ] || fail "$when: the library's count is $(count_of_core), not Acme Writer's 0x1"
  [ "$(value_of "$server_class" '' /reg:32)" = "$core" ] || fail "$when: the library's class is gone"
}
# The run's log holds each line given, and ends with the exit code 0.
expect_run() { # when lines...
  local when=$1 log
  shift
  log=$(run_tool /q)
  echo "$log"
  [ "$(tail -n 1 <<<"$log")" = 0 ] || fail "$when: the run exits with $(tail -n 1 <<<"$log")"
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$log" || fail "$when: the log lacks: $line"
  done
}
# The product's uninstaller, silent, run in its folder and waited for. NSIS takes "_?=" only as the
# command line's unquoted end: given as an argument, Wine quotes it (the path has spaces), and the
# uninstaller then starts a copy of itself from the temporary folder and ends at once, so the
# machine would be read while the copy still works. A batch line passes it as written.
uninstall() { # product
  local folder="C:\\Program Files (x86)\\Acme\\$1"
  printf '@"%s\\uninstall.exe" /S _?=%s\r\n' "$folder" "$folder" >"$work/uninstall.cmd"
  w cmd /c "$win\\uninstall.cmd"
}
kept_registered=$'\tDll kept registered, shared with other products: "'"$core"'"'
count_left=$'\tShared count left as it is, the product\'s uninstaller has released it: "'"$core"'"'

echo "== After an uninstaller that stopped half-way"
uninstall Paint
expect_machine "half done" 0x1
key_exists 'HKLM\SOFTWARE\Acme\Paint' /reg:32 || fail "half done: the uninstaller took the product's key"
expect_run "half done" "$kept_registered" "$count_left" \
  $'\t\tDeleted Folder: "C:\\Program Files (x86)\\Acme\\Paint\\"' \
  $'\t\tFolder cannot be deleted: "C:\\Program Files (x86)\\Acme\\Paint\\" (not there)'
check_after "half done"

echo "== After the uninstaller ran to its end"
w "$win\\paint.exe" /S
expect_machine "installed again" 0x2
# A file the program wrote itself, which its uninstaller does not know: the folder stays, and
# neither the entry nor the product's value is left to name it.
echo "recent files" > "$pf86/Acme/Paint/recent.log"
uninstall Paint
expect_machine "completed" 0x1
key_exists 'HKLM\SOFTWARE\Acme\Paint' /reg:32 && fail "completed: the uninstaller left the product's key"
expect_run "completed" "$kept_registered" "$count_left" $'\t\tDeleted Folder: "C:\\Program Files (x86)\\Acme\\Paint\\"'
check_after "completed"

echo "== After the uninstaller of the library's last user ran to its end"
# Acme Writer goes, then Acme Paint comes and goes alone: its uninstaller takes the library, its
# count and its class. The draft finds nothing of them left, which is no failure.
uninstall Writer
w "$win\\paint.exe" /S
expect_machine "installed alone" 0x1
uninstall Paint
[ -z "$(count_of_core)" ] || fail "last user: the uninstaller left the library's count $(count_of_core)"
[ ! -e "$pf86/Common Files/Acme/AcmeCore.dll" ] || fail "last user: the uninstaller left the library"
expect_run "last user" $'\tDll cannot be unregistered: "'"$core"'" (not there)' \
  $'\tShared file cannot be deleted: "'"$core"'" (not there)'
# Its uninstaller, run in its folder, cannot delete itself: the draft takes the folder.
[ ! -e "$pf86/Acme/Paint" ] || fail "last user: Acme Paint's folder is still there"
key_exists 'HKLM\SOFTWARE\Acme' /reg:32 && fail "last user: the vendor's key is still there"
key_exists "${server_class%\\*}" /reg:32 && fail "last user: the library's class is still there"
echo "after the uninstaller: $(( $(date +%s) - start )) s"
[ "$failures" -eq 0 ] && echo "after the uninstaller passed"
exit $(( failures > 0 ))
