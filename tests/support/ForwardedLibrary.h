// The real velmora.dll as a stand-in for it (recording-velmora.dll,
// failing-velmora.dll) hands its host's calls on to it: loaded once, from a
// path the stand-in chooses, its three exports resolved, and unloaded again by
// ExtShut.
#pragma once

#include <velmora.h>

#include <string>

class ForwardedLibrary {
 public:
  // Loads the library at path, unless it is loaded already; false when it
  // cannot be loaded or lacks one of its exports.
  bool Load(const std::wstring& path);

  // The loaded library, or null.
  HMODULE Module() const { return library; }

  // The library's ExtInit; FALSE when it is not loaded.
  BOOL Init(const HostRegistryTable* table) const;
  // The library's ExtSet; FALSE when it is not loaded.
  BOOL Set(LPCWSTR path) const;
  // The library's ExtShut (TRUE when it is not loaded), after which the
  // library is unloaded.
  BOOL ShutAndUnload();

 private:
  HMODULE library = nullptr;
  ExtInitFunction init = nullptr;
  ExtSetFunction set = nullptr;
  ExtShutFunction shut = nullptr;
};
