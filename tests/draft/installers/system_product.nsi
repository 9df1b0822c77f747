; An installation in the style vendors build with NSIS that leaves what only the system commands
; remove: a running service, an entry added to the machine's Path and a variable of its own in the
; machine's and the user's environment, a font, a scheduled task in a folder of its own, and a
; file type taken over without a PrevApp value. Built by the round trip with
;   makensis -DOUT=... -DSERVICE=... -DFONT=... -DTASK=... system_product.nsi
Unicode true
!include WinMessages.nsh
Name "Qvx System Product"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES\Qvx System Product"
RequestExecutionLevel admin
SilentInstall silent

!define ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define UNINSTALL "Software\Microsoft\Windows\CurrentVersion\Uninstall\QvxSystemProduct"

Section
  SetOutPath "$INSTDIR\bin"
  File /oname=qvxsysservice.exe "${SERVICE}"
  SetOutPath "$INSTDIR"
  File /oname=updater.xml "${TASK}"

  ExecWait '"$SYSDIR\sc.exe" create QvxSysService binPath= "\"$INSTDIR\bin\qvxsysservice.exe\"" start= demand'
  ExecWait '"$SYSDIR\sc.exe" start QvxSysService'

  ReadRegStr $0 HKLM "${ENVIRONMENT}" "Path"
  WriteRegExpandStr HKLM "${ENVIRONMENT}" "Path" "$0;$INSTDIR\bin"
  WriteRegStr HKLM "${ENVIRONMENT}" "QVX_SYSTEM_HOME" "$INSTDIR"
  WriteRegStr HKCU "Environment" "QVX_SYSTEM_USER" "$INSTDIR\user"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=1000

  File "/oname=$FONTS\qvxsystem.ttf" "${FONT}"
  WriteRegStr HKLM "Software\Microsoft\Windows NT\CurrentVersion\Fonts" "Qvx System (TrueType)" "qvxsystem.ttf"

  ExecWait '"$SYSDIR\schtasks.exe" /create /xml "$INSTDIR\updater.xml" /tn "Qvx System\Updater"'

  WriteRegStr HKCR ".qvxsys" "" "QvxSystem.Document"
  WriteRegStr HKCR "QvxSystem.Document\shell\open\command" "" '"$INSTDIR\bin\qvxsysservice.exe" "%1"'

  WriteRegStr HKLM "${UNINSTALL}" "DisplayName" "Qvx System Product"
  WriteRegStr HKLM "${UNINSTALL}" "InstallLocation" "$INSTDIR"
SectionEnd
