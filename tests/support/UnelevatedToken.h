// The token of this program's user without elevation: the linked token of
// this program's own, which Wine runs elevated, as Windows runs a program
// that an administrator starts as administrator. A child run with it
// (RunProgram, RunCommandLine) runs as that user, not elevated.
#pragma once

#include <windows.h>

class UnelevatedToken {
 public:
  UnelevatedToken();
  ~UnelevatedToken();
  UnelevatedToken(const UnelevatedToken&) = delete;
  UnelevatedToken& operator=(const UnelevatedToken&) = delete;

  HANDLE Get() const { return token; }

 private:
  HANDLE token = nullptr;
};

// Whether token is elevated (TokenElevation).
bool Elevated(HANDLE token);
