// velmora-host: the reference host. See kUsage in HostOptions.cpp for what it
// does, its options, its messages and its exit codes.
#include <velmora.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "CallFailures.h"
#include "ForwardingTable.h"
#include "GivenPath.h"
#include "HostCallText.h"
#include "HostOptions.h"
#include "PathForm.h"
#include "RecordingHost.h"
#include "RefusalReason.h"
#include "Registration.h"
#include "RegistrationCheck.h"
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

// The export's address as its type: GetProcAddress gives every export one
// type, whatever its signature.
template <typename Function>
Function Resolve(HMODULE dll, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// A path longer than the library's path buffer is not passed on at all: its
// result line says so, and so does an error.
void ErrorWhenTooLong(const std::wstring& path) {
  if (path.size() > kLongestPath) {
    Error("not passed on: " + std::to_string(path.size()) +
          " UTF-16 code units, over the limit of " +
          std::to_string(kLongestPath) + ": " + Utf8(path));
  }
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

// The exit code of one path's outcome.
ExitCode CodeOf(const Outcome& outcome) {
  switch (outcome.result) {
    case Outcome::Result::Registered:
    case Outcome::Result::Unregistered:
    case Outcome::Result::NotRegistered:
    case Outcome::Result::LeftAlone:
      return kAllRegistered;
    case Outcome::Result::NotWritten:
    case Outcome::Result::NotRemoved:
      return kNotWritten;
    case Outcome::Result::Refused:
      return kPathRefused;
    case Outcome::Result::TooLong:
      return kPathTooLong;
    case Outcome::Result::TableRefused:
      return kExportMissing;
  }
  return kNotWritten;
}

// The calls of a run that the registry refused with ERROR_ACCESS_DENIED,
// gathered over its paths for one piece of advice at the end.
struct Denials {
  Outcome all;

  void Note(const Outcome& outcome) {
    all.denied = all.denied || outcome.denied;
    for (const std::string& key : outcome.deniedKeys) {
      NoteRefusedKey(all.deniedKeys, key);
    }
  }
};

// The keys that registering path writes, as the DLL that --dll names writes
// them in a dry run through the in-memory registry (its ExtSet tells the
// shell, as after any accepted path); for a DLL that refuses the host table
// or the path, the outcome that says so.
std::variant<std::vector<std::wstring>, Outcome> ProbedKeys(
    const RegistrationSettings& settings, const std::wstring& path) {
  // It answers the table's calls on this thread while it lives.
  const RecordingHost dryRun;
  CallFailures failures;
  const HostRegistryTable table =
      ForwardingTable({.registry = RecordingHost::Table(),
                       .trace = settings.trace,
                       .failures = &failures,
                       .probe = true});
  if (settings.library.init(&table) == 0) {
    settings.library.shut();
    Outcome refused;
    refused.result = Outcome::Result::TableRefused;
    return refused;
  }
  const BOOL accepted = settings.library.set(path.c_str());
  settings.library.shut();
  if (accepted == 0) {
    Outcome refused;
    refused.result = Outcome::Result::Refused;
    refused.lines.push_back(RefusedLine(path));
    return refused;
  }
  std::vector<std::wstring> keys;
  for (const auto& [keyPath, values] : dryRun.Keys()) {
    // The keys above a written key come into being on the way to it; they
    // are not velmora's.
    if (!values.empty()) {
      keys.push_back(Wide(keyPath));
    }
  }
  return keys;
}

// The keys that the DLL writes for path (ProbedKeys), or, for a path that is
// not passed on or that the DLL refuses, or a DLL that refuses the host
// table, the outcome that says so.
std::variant<std::vector<std::wstring>, Outcome> KeysOf(
    const RegistrationSettings& settings, const std::wstring& path) {
  if (path.size() > kLongestPath) {
    // Too long: said so before anything is called.
    return Unregister(settings, path);
  }
  return ProbedKeys(settings, path);
}

// Removes what registering path wrote: the keys that the DLL itself writes
// for it, each while it still registers path.
Outcome UnregisterPath(const RegistrationSettings& settings,
                       const std::wstring& path) {
  const auto keys = KeysOf(settings, path);
  if (const Outcome* outcome = std::get_if<Outcome>(&keys)) {
    return *outcome;
  }
  return Unregister(settings, path, std::get<std::vector<std::wstring>>(keys));
}

// A DLL that refused the host table is used no further: said once, and the
// exit code that says so.
ExitCode TableRefusedBy(const std::wstring& dllPath) {
  Error(Utf8(dllPath) + " refused the host table (ExtInit returned 0)");
  return kExportMissing;
}

// --check: the keys of each PATH, or without PATHs of every name, read and
// judged (RegistrationCheck.h); nothing is written. A refused read ends the
// run with the access advice.
ExitCode CheckRegistrations(const RegistrationSettings& settings,
                            const HostOptions& options,
                            const std::wstring& dllPath) {
  const CheckSettings check{
      .perUser = options.perUser, .view = options.view, .trace = options.trace};
  ExitCode code = kAllRegistered;
  std::vector<std::string> deniedKeys;
  const auto report = [&](const std::vector<std::string>& lines,
                          ExitCode result,
                          const std::vector<std::string>& denied) {
    for (const std::string& line : lines) {
      Print(line);
    }
    code = std::max(code, result);
    for (const std::string& key : denied) {
      NoteRefusedKey(deniedKeys, key);
    }
  };
  // Without PATHs, one path of each name that the library accepts: their
  // probes give the keys of every name that it registers, as it names them.
  std::vector<ProbedKey> everyKey;
  const std::span<const std::wstring_view> names = AcceptedNames();
  for (const GivenPath& given :
       options.paths.empty()
           ? GivenPaths(std::vector<std::wstring>(names.begin(), names.end()))
           : GivenPaths(options.paths)) {
    if (given.Split()) {
      report({Shown(Utf16(given.RefusedLine()))}, kPathRefused, {});
      continue;
    }
    const std::wstring& path = given.path;
    const auto keys = KeysOf(settings, path);
    if (const Outcome* outcome = std::get_if<Outcome>(&keys)) {
      if (outcome->result == Outcome::Result::TableRefused) {
        return TableRefusedBy(dllPath);
      }
      std::vector<std::string> lines;
      for (const std::string& line : outcome->lines) {
        lines.push_back(Shown(Utf16(line)));
      }
      report(lines, CodeOf(*outcome), {});
      ErrorWhenTooLong(path);
      continue;
    }
    const auto& pathKeys = std::get<std::vector<std::wstring>>(keys);
    if (!options.paths.empty()) {
      const RegistrationCheck result = CheckPath(check, path, pathKeys);
      report(result.lines, result.code, result.deniedKeys);
      continue;
    }
    for (const std::wstring& key : pathKeys) {
      if (std::none_of(
              everyKey.begin(), everyKey.end(),
              [&](const ProbedKey& probed) { return probed.keyPath == key; })) {
        everyKey.push_back({key, path});
      }
    }
  }
  if (options.paths.empty()) {
    const RegistrationCheck result = CheckKeys(check, everyKey);
    report(result.lines, result.code, result.deniedKeys);
  }
  if (!deniedKeys.empty()) {
    Error(AccessAdvice({.read = true,
                        .perUser = options.perUser,
                        .elevated = ProcessIsElevated(),
                        .keys = deniedKeys,
                        .words = settings.words}));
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
  RegistrationSettings settings{
      .library = {Resolve<ExtInitFunction>(dll, "ExtInit"),
                  Resolve<ExtSetFunction>(dll, "ExtSet"),
                  Resolve<ExtShutFunction>(dll, "ExtShut")},
      .perUser = options.perUser,
      .view = options.view,
      .trace = options.trace,
      .words = {}};
  for (const auto& [name, address] :
       {std::pair{"ExtInit", settings.library.init != nullptr},
        std::pair{"ExtSet", settings.library.set != nullptr},
        std::pair{"ExtShut", settings.library.shut != nullptr}}) {
    if (!address) {
      Error(Utf8(dllPath) + " does not export " + name);
      return kExportMissing;
    }
  }

  if (options.check) {
    return CheckRegistrations(settings, options, dllPath);
  }

  // The dry run's registry answers the table's calls on this thread while it
  // lives.
  std::optional<RecordingHost> memory;
  if (options.dryRun) {
    memory.emplace();
    settings.registry = RecordingHost::Table();
    settings.perUser = false;
    settings.view = 0;
  }

  ExitCode code = kAllRegistered;
  Denials denials;
  for (const GivenPath& given : GivenPaths(options.paths)) {
    if (given.Split()) {
      Print(given.RefusedLine());
      code = std::max(code, kPathRefused);
      continue;
    }
    const std::wstring& path = given.path;
    const Outcome outcome = options.unregister ? UnregisterPath(settings, path)
                                               : Register(settings, path);
    if (outcome.result == Outcome::Result::TableRefused) {
      code = TableRefusedBy(dllPath);
      break;
    }
    for (const std::string& line : outcome.lines) {
      Print(line);
    }
    ErrorWhenTooLong(path);
    if (outcome.result == Outcome::Result::Registered) {
      WarnAboutPath(path);
    }
    denials.Note(outcome);
    code = std::max(code, CodeOf(outcome));
  }
  if (memory) {
    PrintRegistry(*memory);
  }
  const std::string advice =
      AdviceFor(denials.all, settings, options.unregister);
  if (!advice.empty()) {
    Error(advice);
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
      options->dllPath ? *options->dllPath : VelmoraBesideThisProgram();
  const HMODULE dll = LoadLibraryW(dllPath.c_str());
  if (dll == nullptr) {
    // The system's text names the file it could not load as its insert.
    Error("cannot load " + Utf8(dllPath) + ": " +
          SystemMessage(GetLastError(), dllPath));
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
