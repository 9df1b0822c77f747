; A vendor's product as vendors ship them: its folder below the vendor's in Program Files, a
; library shared by the vendor's products in Common Files (counted in SharedDLLs by the library
; macros), a Start menu group below the vendor's, keys below the vendor's for the machine and the
; user, the install folder in a value of its own, and an uninstall entry.
; makensis -DVENDOR=Acme -DPRODUCT=Writer -DSHARED=path\of\a.dll -DPROGRAM=path -DOUT=path
;          [-DSHARED_SERVER] (the shared library is a COM server the library macros register)
;          [-DWORD_ADDIN] [-DPER_USER_HELPER] [-DHALF_DONE] (an uninstaller that stops half-way)
Unicode true
!include Library.nsh
!define FULLNAME "${VENDOR} ${PRODUCT}"
!ifdef SHARED_SERVER
  !define LIBRARY_TYPE REGDLL
!else
  !define LIBRARY_TYPE DLL
!endif
Name "${FULLNAME}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES\${VENDOR}\${PRODUCT}"
RequestExecutionLevel admin
SilentInstall silent
; Empty: a first installation, whose shared library's count rises by one.
Var ALREADY_INSTALLED

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "/oname=${PRODUCT}.exe" "${PROGRAM}"
  FileOpen $0 "$INSTDIR\readme.txt" w
  FileWrite $0 "${FULLNAME}"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$COMMONFILES\${VENDOR}"
  !insertmacro InstallLib ${LIBRARY_TYPE} $ALREADY_INSTALLED NOREBOOT_NOTPROTECTED "${SHARED}" "$COMMONFILES\${VENDOR}\${VENDOR}Core.dll" "$TEMP"
  CreateDirectory "$SMPROGRAMS\${VENDOR}\${FULLNAME}"
  CreateShortcut "$SMPROGRAMS\${VENDOR}\${FULLNAME}\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"
  WriteRegStr HKLM "Software\${VENDOR}\${PRODUCT}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "Software\${VENDOR}\${PRODUCT}\Options" "Theme" "Dark"
  WriteRegStr HKCU "Software\${VENDOR}\${PRODUCT}" "LastFile" "C:\letter.txt"
  !define UNINST "Software\Microsoft\Windows\CurrentVersion\Uninstall\${VENDOR}${PRODUCT}"
  WriteRegStr HKLM "${UNINST}" "DisplayName" "${FULLNAME}"
  WriteRegStr HKLM "${UNINST}" "Publisher" "${VENDOR}"
  WriteRegStr HKLM "${UNINST}" "UninstallString" '"$INSTDIR\uninstall.exe"'
!ifdef WORD_ADDIN
  ; A Word add-in: its keys below Office (new on a machine without Office), its ProgID and class.
  WriteRegDWORD HKCU "Software\Microsoft\Office\Word\Addins\${VENDOR}${PRODUCT}.Connect" "LoadBehavior" 3
  WriteRegStr HKCU "Software\Microsoft\Office\Word\Addins\${VENDOR}${PRODUCT}.Connect" "FriendlyName" "${FULLNAME}"
  WriteRegStr HKLM "Software\Classes\${VENDOR}${PRODUCT}.Connect\CLSID" "" "${ADDIN_CLASS}"
  WriteRegStr HKLM "Software\Classes\CLSID\${ADDIN_CLASS}\InprocServer32" "" "$INSTDIR\${PRODUCT}Addin.dll"
  ; Its document type offered for text files, which another program owns.
  WriteRegStr HKLM "Software\Classes\.txt\OpenWithProgids" "${VENDOR}${PRODUCT}.Document" ""
  WriteRegStr HKLM "Software\Classes\${VENDOR}${PRODUCT}.Document\shell\open\command" "" '"$INSTDIR\${PRODUCT}.exe" "%1"'
!endif
!ifdef PER_USER_HELPER
  ; A helper installed for the user, with an uninstall entry of the user's.
  SetShellVarContext current
  SetOutPath "$LOCALAPPDATA\Programs\${FULLNAME} Helper"
  File "/oname=helper.exe" "${PROGRAM}"
  !define USER_UNINST "Software\Microsoft\Windows\CurrentVersion\Uninstall\${VENDOR}${PRODUCT}Helper"
  WriteRegStr HKCU "${USER_UNINST}" "DisplayName" "${FULLNAME} Helper"
  WriteRegStr HKCU "${USER_UNINST}" "Publisher" "${VENDOR}"
  WriteRegStr HKCU "${USER_UNINST}" "InstallLocation" "$LOCALAPPDATA\Programs\${FULLNAME} Helper"
!endif
SectionEnd

Section Uninstall
  SetShellVarContext all
  !insertmacro UnInstallLib ${LIBRARY_TYPE} SHARED NOREBOOT_NOTPROTECTED "$COMMONFILES\${VENDOR}\${VENDOR}Core.dll"
  RMDir "$COMMONFILES\${VENDOR}"
  Delete "$SMPROGRAMS\${VENDOR}\${FULLNAME}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${VENDOR}\${FULLNAME}"
  RMDir "$SMPROGRAMS\${VENDOR}"
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\readme.txt"
!ifdef HALF_DONE
  ; An uninstaller that stops half-way: the entry and the counts go, the rest stays.
  DeleteRegKey HKLM "${UNINST}"
  Quit
!endif
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES\${VENDOR}"
  DeleteRegKey HKLM "Software\${VENDOR}\${PRODUCT}"
  DeleteRegKey /ifempty HKLM "Software\${VENDOR}"
  DeleteRegKey HKCU "Software\${VENDOR}\${PRODUCT}"
  DeleteRegKey /ifempty HKCU "Software\${VENDOR}"
  DeleteRegKey HKLM "${UNINST}"
SectionEnd
