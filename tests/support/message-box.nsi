; message-box.nsi: an installer that, run silently (/S), shows a message box
; all the same, as an installer does whose script leaves out a MessageBox's
; /SD: a dialog that waits for an answer that nobody gives.
;
;   makensis -DOUTFILE=FILE message-box.nsi
Unicode true
Name "velmora message box"
Caption "velmora's stuck installer"
OutFile "${OUTFILE}"
RequestExecutionLevel admin

Section
  MessageBox MB_OK "A message box that a silent install$\r$\nshould not show."
SectionEnd
