; The Windows installer: a per-user install (no administrator needed) of
; pixloom.exe and pixloom-convert.exe with a Start-menu entry and an
; uninstaller, with the Windows read-me and the licence. Built by `make windows`:
;   makensis -DVERSION=... -DFILES=folder -DICON=pixloom.ico -DOUT=setup.exe installer.nsi
; A 64-bit installer for the 64-bit programs (it also runs where no 32-bit
; Windows layer is installed, as under a 64-bit-only Wine).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "Pixloom ${VERSION}"
OutFile "${OUT}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Pixloom"
InstallDirRegKey HKCU "Software\Pixloom" "InstallDir"
ShowInstDetails nevershow

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pixloom"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Pixloom"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${FILES}\pixloom.exe"
  File "${FILES}\pixloom-convert.exe"
  File "${FILES}\README.txt"
  File "${FILES}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The menu starts Pixloom on the user's own folder, as on other desktops.
  CreateShortCut "$SMPROGRAMS\Pixloom.lnk" "$INSTDIR\pixloom.exe" "--home" "$INSTDIR\pixloom.exe" 0
  WriteRegStr HKCU "Software\Pixloom" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Pixloom"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pixloom.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Pixloom.lnk"
  Delete "$INSTDIR\pixloom.exe"
  Delete "$INSTDIR\pixloom-convert.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Pixloom"
SectionEnd
