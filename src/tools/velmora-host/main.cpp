// velmora-host: the reference host. See kUsage in HostOptions.cpp for what it
// does, its options, its messages and its exit codes.
#include <velmora.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AccessAdvice.h"
#include "CallFailures.h"
#include "ForwardingTable.h"
#include "HostCallText.h"
#include "HostOptions.h"
#include "KeyRemoval.h"
#include "PathForm.h"
#include "RecordingHost.h"
#include "RefusalReason.h"
#include "StandardStream.h"
#include "SystemMessage.h"
#include "ThisProgram.h"

namespace velmora {
namespace {

void Print(const std::string& line) {
  StandardStream(STD_OUTPUT_HANDLE).WriteLine(line);
}

void Error(const std::string& message) {
  StandardStream(STD_ERROR_HANDLE).WriteLine("velmora-host: " + message);
}

std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

std::wstring VelmoraBesideThisProgram() {
  const std::wstring program = ThisProgram();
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

// A path longer than the library's path buffer is not passed on at all: its
// result line says so, and so does an error.
bool FitsExtSet(const std::wstring& path) {
  if (path.size() <= kLongestPath) {
    return true;
  }
  Print("not passed on: " + Utf8(path) + ": it is longer than " +
        std::to_string(kLongestPath) + " UTF-16 code units");
  Error("not passed on: " + std::to_string(path.size()) +
        " UTF-16 code units, over the limit of " +
        std::to_string(kLongestPath) + ": " + Utf8(path));
  return false;
}

ExitCode Refused(const std::wstring& path) {
  Print("refused: " + Utf8(path) + ": " + RefusalReason(path));
  return kPathRefused;
}

// The shell starts a registered program from the file at its full path,
// which the library never looks at: a path that is no Windows path, is not a
// full one, or has no file at it draws one warning, the first that applies.
void WarnAboutPath(const std::wstring& path) {
  const PathForm form = FormOf(path);
  if (form.kind == PathForm::Kind::NotWindows) {
    Error("warning: " + Utf8(path) + " is no Windows path: " + form.reason +
          "; the shell will find no program there");
    return;
  }
  if (form.kind == PathForm::Kind::Relative) {
    Error("warning: " + Utf8(path) +
          " is not a full path, and the shell starts a registered program "
          "only from one: give the program's full path, which begins with a "
          "drive (C:\\) or with \\\\server\\share\\");
    return;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Error("warning: there is no file " + Utf8(path) +
          "; the shell will find no program there");
  }
}

// The calls of a run that the registry refused with ERROR_ACCESS_DENIED:
// whether there was one, and the keys refused, each once, where the call names
// its key.
struct Denials {
  bool any = false;
  std::vector<std::string> keys;

  void Note(LSTATUS result, const std::string& key) {
    if (result != ERROR_ACCESS_DENIED) {
      return;
    }
    any = true;
    if (!key.empty() &&
        std::find(keys.begin(), keys.end(), key) == keys.end()) {
      keys.push_back(key);
    }
  }
};

// One path through ExtSet, and whether the registry took all its values.
ExitCode Register(const Exports& exports, const std::wstring& path,
                  CallFailures& failures, Denials& denials) {
  if (!FitsExtSet(path)) {
    return kPathTooLong;
  }
  failures.Clear();
  if (exports.set(path.c_str()) == 0) {
    return Refused(path);
  }
  const std::vector<FailedCall> notWritten = failures.NotWritten();
  for (const FailedCall& failure : notWritten) {
    Print("not written: " + Utf8(path) + ": " + FailureText(failure));
    const bool namesKey = failure.entry == HostEntry::CreateKey ||
                          failure.entry == HostEntry::OpenKey;
    denials.Note(failure.result, namesKey ? Utf8(failure.name) : "");
  }
  if (!notWritten.empty()) {
    return kNotWritten;
  }
  Print("registered: " + Utf8(path));
  WarnAboutPath(path);
  return kAllRegistered;
}

// Removes what registering path wrote. The library's table is the recording
// host's here: a dry run of path shows the keys that velmora writes for it.
ExitCode Unregister(const Exports& exports, const std::wstring& path,
                    const HostOptions& options, Denials& denials) {
  if (!FitsExtSet(path)) {
    return kPathTooLong;
  }
  // It answers the table's calls on this thread while it lives.
  const RecordingHost dryRun;
  if (exports.set(path.c_str()) == 0) {
    return Refused(path);
  }
  const HKEY root = options.perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  ExitCode code = kAllRegistered;
  for (const auto& [keyPath, values] : dryRun.Keys()) {
    // The keys above a written key come into being on the way to it; they
    // are not velmora's.
    if (values.empty()) {
      continue;
    }
    const std::wstring key = Wide(keyPath);
    const std::string name = Utf8(KeyName(root, key.c_str()));
    const KeyRemoval removal =
        RemoveKeyOf(root, options.view, key, path, options.trace);
    switch (removal.outcome) {
      case KeyRemoval::Outcome::Removed:
        Print("unregistered: " + Utf8(path));
        break;
      case KeyRemoval::Outcome::NoKey:
        Print("not registered: " + Utf8(path) + ": there is no " + name);
        break;
      case KeyRemoval::Outcome::LeftAlone:
        Print("left alone: " + Utf8(path) + ": " + name + " " + removal.detail);
        break;
      case KeyRemoval::Outcome::Failed:
        Print("not removed: " + Utf8(path) + ": " + removal.detail);
        denials.Note(removal.error, name);
        code = kNotWritten;
        break;
    }
  }
  return code;
}

// A value as the dry run shows it: REG_SZ text as UTF-8, other data as the
// trace shows it.
std::string ValueText(const StoredValue& value) {
  const std::size_t units = value.bytes.size() / sizeof(wchar_t);
  if (value.type == REG_SZ && value.bytes.size() % sizeof(wchar_t) == 0 &&
      units != 0) {
    std::wstring text(units, L'\0');
    std::memcpy(text.data(), value.bytes.data(), value.bytes.size());
    if (text.back() == L'\0') {
      text.pop_back();
      return "REG_SZ '" + Utf8(text) + "'";
    }
  }
  return "type " + std::to_string(value.type) + " " +
         DataText(value.type, value.bytes.data(),
                  static_cast<DWORD>(value.bytes.size()));
}

void PrintRegistry(const RecordingHost& memory) {
  if (memory.Keys().empty()) {
    Print("dry run: the in-memory registry holds nothing");
    return;
  }
  Print("dry run: the in-memory registry holds");
  for (const auto& [keyPath, values] : memory.Keys()) {
    Print("  HKLM\\" + Utf8(Wide(keyPath)));
    for (const auto& [name, value] : values) {
      Print("    '" + Utf8(Wide(name)) + "' = " + ValueText(value));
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
      Error(Utf8(dllPath) + " does not export " + name);
      return kExportMissing;
    }
  }

  CallFailures failures;
  Forwarding forwarding{RealRegistry(), options.view, options.perUser,
                        options.trace, &failures};
  // The dry run's registry answers the table's calls on this thread while it
  // lives; --unregister makes one for each path.
  std::optional<RecordingHost> memory;
  if (options.dryRun || options.unregister) {
    forwarding = {.registry = RecordingHost::Table(),
                  .trace = options.trace,
                  .failures = &failures,
                  .probe = options.unregister};
  }
  if (options.dryRun) {
    memory.emplace();
  }
  const HostRegistryTable table = ForwardingTable(forwarding);

  ExitCode code = kAllRegistered;
  Denials denials;
  if (exports.init(&table) == 0) {
    Error(Utf8(dllPath) + " refused the host table (ExtInit returned 0)");
    code = kExportMissing;
  } else {
    for (const std::wstring& path : options.paths) {
      code = std::max(code, options.unregister
                                ? Unregister(exports, path, options, denials)
                                : Register(exports, path, failures, denials));
    }
  }
  exports.shut();
  if (memory) {
    PrintRegistry(*memory);
  }
  if (denials.any) {
    Error(AccessAdvice({.unregister = options.unregister,
                        .perUser = options.perUser,
                        .elevated = ProcessIsElevated(),
                        .keys = denials.keys}));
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
    StandardStream(STD_OUTPUT_HANDLE).Write(kUsage);
    return kAllRegistered;
  }
  if (options->version) {
    Print(kVersion);
    return kAllRegistered;
  }
  const std::wstring dllPath =
      options->dllPath.empty() ? VelmoraBesideThisProgram() : options->dllPath;
  const HMODULE dll = LoadLibraryW(dllPath.c_str());
  if (dll == nullptr) {
    Error("cannot load " + Utf8(dllPath) + ": " +
          SystemMessage(GetLastError()));
    return kDllNotLoaded;
  }
  const ExitCode code = RunWithLibrary(dll, dllPath, *options);
  FreeLibrary(dll);
  return code;
}

}  // namespace
}  // namespace velmora

int wmain(int argc, wchar_t** argv) {
  return velmora::Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
