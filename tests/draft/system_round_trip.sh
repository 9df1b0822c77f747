#!/usr/bin/env bash
# The draft's proof for what installations leave in the system, run in a throw-away prefix
# (scripts/run-in-destructive-prefix): a snapshot, an NSIS-built installation (installers/
# system_product.nsi: a running service, entries in both environments, a font, a scheduled task,
# a file type taken over from another program without a PrevApp value), a second snapshot, the
# draft with its commands checked line by line, /check, a quiet run, Wine's restart, and a third
# snapshot that must equal the first; the other program keeps its file type.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/wine-env"
. "$root/tests/draft/helpers.sh"
new_workspace draft-system-round-trip
# The task's definition as the Task Scheduler reads it, in UTF-16.
printf '%s\r\n' '<?xml version="1.0" encoding="UTF-16"?>' \
  '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">' \
  '  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>' \
  '  <Actions Context="Author"><Exec><Command>C:\Program Files (x86)\Qvx System Product\bin\qvxsysservice.exe</Command></Exec></Actions>' \
  '</Task>' | iconv -f UTF-8 -t UTF-16 >"$work/updater.xml"
makensis -V2 -DOUT="$work/setup.exe" -DSERVICE="$QUORVEX_BUILD/bin/test_service.exe" \
  -DFONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -DTASK="$work/updater.xml" \
  "$root/tests/draft/installers/system_product.nsi" >"$work/makensis.txt" 2>&1 || { cat "$work/makensis.txt"; fail "makensis"; }

# Another program's file type, which the product takes over.
w reg add 'HKCR\.qvxsys' /ve /d QvxViewer.File /f
w reg add 'HKCR\QvxViewer.File\shell\open\command' /ve /d 'viewer.exe "%1"' /f

# Wine's Task Scheduler service changes its own start type (3 to 2) when the first task of a
# fresh prefix is registered: one is registered and deleted before the first snapshot.
w schtasks /create /xml "$win\\updater.xml" /tn QvxRoundTripProbe
w schtasks /delete /tn QvxRoundTripProbe /f
wine "$draft" snapshot "$win\\first.snapshot" </dev/null 2>/dev/null || fail "the first snapshot"
start=$(date +%s)
code=$(exit_code_of "$win\\setup.exe" /S)
[ "$code" = 0 ] || fail "the installation exits with $code"
wine sc query QvxSysService </dev/null 2>/dev/null | grep -q RUNNING || fail "the product's service does not run"
wine "$draft" snapshot "$win\\second.snapshot" </dev/null 2>/dev/null || fail "the second snapshot"
status=0
wine "$draft" draft "$win\\first.snapshot" "$win\\second.snapshot" /out "$win\\QuorvexTool.xml" </dev/null || status=$?
[ "$status" -eq 0 ] || fail "draft exits with $status"
echo "== The draft"
cat "$work/QuorvexTool.xml"

# Names of values keep the letter case the machine gives them (Wine's machine Path is "PATH").
expect() { grep -qiF -- "$1" "$work/QuorvexTool.xml" || fail "the draft lacks: $1"; }
expect '<Product ProductName="Qvx System Product" InstallPathInstallerDisplayName="Qvx System Product">'
expect '<DeleteService ServiceName="QvxSysService"/>'
expect '<DeleteScheduledTask TaskName="\Qvx System\Updater"/>'
expect '<RemoveEnvironmentEntry Name="Path" Entry="?INSTALLPATH?bin" Scope="machine"/>'
expect '<RemoveEnvironmentEntry Name="QVX_SYSTEM_HOME" Scope="machine"/>'
expect '<RemoveEnvironmentEntry Name="QVX_SYSTEM_USER" Scope="user"/>'
expect '<DeleteFont FileName="qvxsystem.ttf"/>'
expect '<UnregisterDefaultProgram Extension=".qvxsys" DocumentName="QvxSystem.Document" PreviousDocumentName="QvxViewer.File"/>'
expect '<DeleteFolder Path="?INSTALLPATH?"/>'
expect '<RemoveUninstallReg DisplayName="Qvx System Product"/>'
# What a command removes is not written again as a file, folder, key or value, nor as a comment.
if grep -E 'Tasks|qvxsystem\.ttf"/>|CurrentControlSet|Environment\\|Fonts\\|<!--' "$work/QuorvexTool.xml" |
     grep -vE '<(DeleteFont|DeleteScheduledTask|RemoveEnvironmentEntry)|A draft made by QuorvexDraft'; then
  fail "the draft writes again what its commands remove, or leaves a comment"
fi

echo "== QuorvexTool.exe /check /q on the draft"
code=$(exit_code_of "$win\\QuorvexTool.exe" /check /q)
tool_log
[ "$code" = 0 ] || fail "/check exits with $code"

echo "== QuorvexTool.exe /q on the draft"
code=$(exit_code_of "$win\\QuorvexTool.exe" /q)
tool_log
[ "$code" = 0 ] || fail "the run exits with $code"
w wineboot -r

[ "$(wine reg query 'HKCR\.qvxsys' /ve 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')" = QvxViewer.File ] ||
  fail ".qvxsys does not open with QvxViewer.File again"

echo "== A third snapshot against the first"
wine "$draft" snapshot "$win\\third.snapshot" </dev/null 2>/dev/null || fail "the third snapshot"
status=0
wine "$draft" draft "$win\\first.snapshot" "$win\\third.snapshot" </dev/null || status=$?
[ "$status" -eq 2 ] || fail "the third snapshot differs from the first (draft exits with $status)"
echo "system round trip: $(( $(date +%s) - start )) s from the installation on"
[ "$failures" -eq 0 ] && echo "system round trip passed"
exit $(( failures > 0 ))
