// velmora-host: the reference host. See kUsage in HostOptions.cpp for what it
// does, its options and its exit codes.
#include <velmora.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HostCallText.h"
#include "HostOptions.h"
#include "RealRegistryTable.h"
#include "RecordingHost.h"

namespace velmora {
namespace {

void Error(const std::string& message) {
  std::fprintf(stderr, "velmora-host: %s\n", message.c_str());
}

std::wstring VelmoraBesideThisProgram() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring program(path, length);
  return program.substr(0, program.find_last_of(L"\\/") + 1) + L"velmora.dll";
}

struct Exports {
  ExtInitFunction init;
  ExtSetFunction set;
  ExtShutFunction shut;
};

// The export's address as its type: GetProcAddress gives every export one
// type, whatever its signature.
template <typename Function>
Function Resolve(HMODULE dll, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// One path through ExtSet, or not passed on at all when it would not fit the
// library's path buffer. With a traced dry run, the recording host's log of
// the call comes before the result, as the real registry's trace does.
ExitCode Register(const Exports& exports, const std::wstring& path,
                  RecordingHost* traced) {
  if (path.size() > kLongestPath) {
    Error("not passed on: " + std::to_string(path.size()) +
          " UTF-16 code units, over the limit of " +
          std::to_string(kLongestPath) + ": " + Printable(path));
    return kPathTooLong;
  }
  const bool accepted = exports.set(path.c_str()) != 0;
  if (traced != nullptr) {
    for (const std::string& call : traced->Calls()) {
      std::puts(call.c_str());
    }
    traced->ClearCalls();
  }
  std::printf("%s: %s\n", accepted ? "registered" : "refused",
              Printable(path).c_str());
  return accepted ? kAllRegistered : kPathRefused;
}

void PrintRegistry(const RecordingHost& memory) {
  std::puts("dry run: the in-memory registry holds");
  for (const auto& [keyPath, values] : memory.Keys()) {
    std::printf("  HKLM\\%s\n", Printable(keyPath).c_str());
    for (const auto& [name, value] : values) {
      const std::string type = value.type == REG_SZ
                                   ? "REG_SZ"
                                   : "type " + std::to_string(value.type);
      const std::string data = DataText(value.type, value.bytes.data(),
                                        static_cast<DWORD>(value.bytes.size()));
      std::printf("    '%s' = %s %s\n", Printable(name).c_str(), type.c_str(),
                  data.c_str());
    }
  }
}

// Everything between loading the library and unloading it: ExtShut is the
// last call into it whenever its exports were found.
ExitCode RunWithLibrary(HMODULE dll, const std::wstring& dllPath,
                        const HostOptions& options) {
  const Exports exports{Resolve<ExtInitFunction>(dll, "ExtInit"),
                        Resolve<ExtSetFunction>(dll, "ExtSet"),
                        Resolve<ExtShutFunction>(dll, "ExtShut")};
  for (const auto& [name, address] :
       {std::pair{"ExtInit", exports.init != nullptr},
        std::pair{"ExtSet", exports.set != nullptr},
        std::pair{"ExtShut", exports.shut != nullptr}}) {
    if (!address) {
      Error(Printable(dllPath) + " does not export " + name);
      return kExportMissing;
    }
  }

  // The recording host answers the table's calls while it lives, on this
  // thread.
  std::optional<RecordingHost> memory;
  HostRegistryTable table;
  if (options.dryRun) {
    memory.emplace();
    table = RecordingHost::Table();
  } else {
    table = RealRegistryTable(options.view, options.trace);
  }

  ExitCode code = kAllRegistered;
  if (exports.init(&table) == 0) {
    Error(Printable(dllPath) + " refused the host table (ExtInit returned 0)");
    code = kExportMissing;
  } else {
    RecordingHost* const traced = memory && options.trace ? &*memory : nullptr;
    for (const std::wstring& path : options.paths) {
      code = std::max(code, Register(exports, path, traced));
    }
  }
  exports.shut();
  if (memory) {
    PrintRegistry(*memory);
  }
  return code;
}

ExitCode Run(const std::vector<std::wstring>& arguments) {
  std::string error;
  const std::optional<HostOptions> options = ParseHostOptions(arguments, error);
  if (!options) {
    Error(error + " (see velmora-host --help)");
    return kUsageError;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
    return kAllRegistered;
  }
  const std::wstring dllPath =
      options->dllPath.empty() ? VelmoraBesideThisProgram() : options->dllPath;
  const HMODULE dll = LoadLibraryW(dllPath.c_str());
  if (dll == nullptr) {
    Error("cannot load " + Printable(dllPath) + " (error " +
          std::to_string(GetLastError()) + ")");
    return kDllNotLoaded;
  }
  const ExitCode code = RunWithLibrary(dll, dllPath, *options);
  FreeLibrary(dll);
  return code;
}

}  // namespace
}  // namespace velmora

int wmain(int argc, wchar_t** argv) {
  // Unbuffered, so that results, trace lines and errors reach a pipe in the
  // order they are made.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return velmora::Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
