Dim oArgs, oFSO, scriptArgs
Set oArgs = WScript.Arguments
Set oFSO = CreateObject("Scripting.FileSystemObject")

sSrcFolder = oFSO.GetParentFolderName(WScript.ScriptFullName)
sDstFolder = oFSO.GetSpecialFolder(2) + "\halvex_temp"

If oFSO.FileExists (sDstFolder + "\halvex.tmp") Then
  bStale = False
  On Error Resume Next
  sBoot = GetObject("winmgmts:\\.\root\cimv2").ExecQuery("Select LastBootUpTime From Win32_OperatingSystem").ItemIndex(0).LastBootUpTime
  bStale = oFSO.GetFile(sDstFolder + "\halvex.tmp").DateLastModified < DateSerial(Left(sBoot, 4), Mid(sBoot, 5, 2), Mid(sBoot, 7, 2)) + TimeSerial(Mid(sBoot, 9, 2), Mid(sBoot, 11, 2), Mid(sBoot, 13, 2))
  On Error GoTo 0
  If bStale Then oFSO.DeleteFile sDstFolder + "\halvex.tmp"
End If

On Error Resume Next
If Not oFSO.FolderExists(sDstFolder) Then
  Set oTempFolder = oFSO.CreateFolder(sDstFolder)
  Set oTempFolder = Nothing
Else
  If Not oFSO.FileExists (sDstFolder + "\halvex.tmp") Then
    oFSO.DeleteFolder(sDstFolder)
    Set oTempFolder = oFSO.CreateFolder(sDstFolder)
	   Set oTempFolder = Nothing
  End If
End If
If Err.Number <> 0 Then WScript.Quit(1603)

If oFSO.FileExists (sDstFolder + "\halvex.tmp") Then
  WSCript.Quit(1618)
Else
  Set oTempFile = oFSO.CreateTextFile(sDstFolder + "\halvex.tmp")
  oTempFile.WriteLine("halvex_temp")
  oTempFile.Close
End If
QuitOnError

oFSO.CopyFolder sSrcFolder , sDstFolder
QuitOnError

For Each listArg In oArgs
  scriptArgs = scriptArgs + Chr(32) + Chr(34) + listArg + Chr(34)
Next
QuitOnError

Set wshShell = WScript.CreateObject ("WSCript.shell")
setupCode = wshShell.run(Chr(34) + sDstFolder + "\NORDAVIN\setup.exe" + Chr(34) + " -bexu R -mng yes" + scriptArgs,, true)
QuitOnError
sDstFolder = oFSO.GetSpecialFolder(2) + "\halvex_temp"
RemoveCopy
oFSO.DeleteFile sDstFolder + "\halvex.tmp"
If (setupCode = 0 Or setupCode = 3010) And toolCode <> 0 Then setupCode = toolCode
WScript.Quit(setupCode)

Sub RemoveCopy
  On Error Resume Next
  oFSO.DeleteFile sDstFolder + "\setup.vbs", True
  oFSO.DeleteFile sDstFolder + "\ConfigUpdate.exe", True
  oFSO.DeleteFolder sDstFolder + "\*", True
End Sub

Sub QuitOnError
  If Err.Number <> 0 Then
    On Error Resume Next
    RemoveCopy
    oFSO.DeleteFile sDstFolder + "\halvex.tmp", True
    WScript.Quit(1603)
  End If
End Sub

