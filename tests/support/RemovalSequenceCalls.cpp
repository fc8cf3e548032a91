#include "RemovalSequenceCalls.h"

#include "AppPathsKeys.h"
#include "HostCallText.h"

RemovalSequenceCalls PavexRemovalSequenceCalls(Registration registration) {
  const std::string key =
      "(HKLM, '" + velmora::Printable(AppPathsKeyPath(L"pavex6.exe")) + "'";
  const std::string notify = "SHChangeNotify(0x8000000, 0, null, null)";
  const std::vector<std::string> writeOneValue = {
      "RegCreateKeyExW" + key + ", 0x20019) -> 0",
      "RegOpenKeyExW" + key + ", 0x2001b) -> 0"};
  std::vector<std::string> registering = writeOneValue;
  registering.insert(registering.end(), writeOneValue.begin(),
                     writeOneValue.end());
  registering.push_back(notify);
  if (registration == Registration::kReadBack) {
    registering.push_back(notify);
  }
  std::vector<std::string> library = registering;
  library.insert(library.end(), {notify, notify});
  library.insert(library.end(), registering.begin(), registering.end());
  library.push_back(notify);
  const std::string open = "RegOpenKeyExW" + key + ", 0x1) -> ";
  std::vector<std::string> readBack;
  if (registration == Registration::kReadBack) {
    readBack.push_back(open + "0");
  }
  std::vector<std::string> installer = readBack;
  installer.insert(
      installer.end(),
      {open + "0", "RegDeleteKeyW" + key + ") -> 0", notify, open + "2"});
  installer.insert(installer.end(), readBack.begin(), readBack.end());
  installer.push_back(open + "0");
  return {library, installer, notify};
}
