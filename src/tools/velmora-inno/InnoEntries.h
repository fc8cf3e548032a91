// velmora-inno.dll's entries, for the external declarations of an Inno Setup
// script's [Code] (velmora.iss makes them): each is stdcall, takes a path as a
// NUL-terminated UTF-16 string (Unicode Inno Setup's String) and flags as
// 32-bit integers, and answers a 32-bit integer (Pascal Script's Integer), so
// that Pascal Script declares each exactly:
//
//   function VelmoraInnoRegister(Path: String; PerUser, Uninstaller: Integer):
//   Integer; function VelmoraInnoUnregister(Path: String; PerUser, Uninstaller:
//   Integer): Integer; function VelmoraInnoLines(Buffer: String; Size:
//   Integer): Integer;
//
// A registration or removal runs through the registration core with
// advapi32's functions, machine-wide or (PerUser not 0) under
// HKEY_CURRENT_USER, and tells the shell once after a change. What it did is
// kept, as lines in the core's words and the access advice, until the next
// call, for VelmoraInnoLines to copy. No exception leaves an entry: running out
// of memory is an answer of its own.
#pragma once

#include <windows.h>

// What VelmoraInnoRegister and VelmoraInnoUnregister answer.
enum VelmoraInnoResult : INT {
  kVelmoraInnoRegistered = 0,     // the key holds the path
  kVelmoraInnoNotWritten = 1,     // accepted; the registry refused a value
  kVelmoraInnoRefused = 2,        // the library refused the path
  kVelmoraInnoTooLong = 3,        // over 259 UTF-16 code units
  kVelmoraInnoTableRefused = 4,   // the library refused the host table
  kVelmoraInnoUnregistered = 5,   // the key was removed
  kVelmoraInnoNotRegistered = 6,  // there was no key to remove
  kVelmoraInnoLeftAlone = 7,      // the key registers something else
  kVelmoraInnoNotRemoved = 8,     // the registry refused a call of the removal
  kVelmoraInnoOutOfMemory = 9,    // memory ran out: values may be written
};

extern "C" {

// Registers path (null counts as ""), under HKEY_CURRENT_USER when perUser is
// not 0. uninstaller not 0 says that the uninstaller calls, which the access
// advice names. One of Registered, NotWritten, Refused, TooLong, TableRefused
// or OutOfMemory.
INT WINAPI VelmoraInnoRegister(LPCWSTR path, INT perUser, INT uninstaller);

// Removes the key that registering path writes while its default value is
// still path (REG_SZ, compared as Windows compares file names). One of
// Unregistered, NotRegistered, LeftAlone, NotRemoved, Refused, TooLong or
// OutOfMemory.
INT WINAPI VelmoraInnoUnregister(LPCWSTR path, INT perUser, INT uninstaller);

// The last call's lines, each ended by LF but the last, in UTF-16: its
// length in code units, without a NUL. Copies into buffer, which the caller
// owns and which holds size code units, as much of the text as fits with a
// NUL after it (nothing when buffer is null or size is not positive); a
// result of size or more says that the text did not fit whole. 0 before any
// call.
INT WINAPI VelmoraInnoLines(LPWSTR buffer, INT size);
}
