; A program installed for the user alone, as the per-user examples do: its folder in the user's
; Programs folder, its settings and its uninstall entry in the user's registry.
; makensis -DNAME="Zeta Notes" -DPROGRAM=path -DOUT=path
Unicode true
Name "${NAME}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
RequestExecutionLevel user
SilentInstall silent

Section
  SetOutPath "$INSTDIR"
  File "/oname=notes.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\${NAME}" "Window" "maximized"
  !define UNINST "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
  WriteRegStr HKCU "${UNINST}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINST}" "UninstallString" '"$INSTDIR\uninstall.exe"'
SectionEnd

Section Uninstall
  Delete "$INSTDIR\notes.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "Software\${NAME}"
  DeleteRegKey HKCU "${UNINST}"
SectionEnd
