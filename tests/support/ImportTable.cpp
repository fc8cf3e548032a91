#include "ImportTable.h"

#include <cstring>

namespace {

const IMAGE_IMPORT_DESCRIPTOR* FirstImport(const BYTE* base) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // A module that imports nothing has no import directory at all.
  if (imports.VirtualAddress == 0) {
    return nullptr;
  }
  return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
      base + imports.VirtualAddress);
}

void Write(IMAGE_THUNK_DATA* slot, const void* replacement) {
  DWORD protection = 0;
  VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                 &protection);
  slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
  VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection,
                 &protection);
}

}  // namespace

bool ReplaceImport(HMODULE module, const char* dll, const char* function,
                   const void* replacement) {
  const auto base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_IMPORT_DESCRIPTOR* descriptor = FirstImport(base);
  for (; descriptor != nullptr && descriptor->Name != 0; ++descriptor) {
    if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), dll) !=
        0) {
      continue;
    }
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + descriptor->OriginalFirstThunk);
    auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(
        const_cast<BYTE*>(base) + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        continue;
      }
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
          base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) !=
          0) {
        continue;
      }
      Write(addresses, replacement);
      return true;
    }
  }
  return false;
}

int ReplaceImportedAddress(HMODULE module, const void* original,
                           const void* replacement) {
  const auto base = reinterpret_cast<const BYTE*>(module);
  int replaced = 0;
  const IMAGE_IMPORT_DESCRIPTOR* descriptor = FirstImport(base);
  for (; descriptor != nullptr && descriptor->Name != 0; ++descriptor) {
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(const_cast<BYTE*>(base) +
                                                     descriptor->FirstThunk);
    for (; slot->u1.Function != 0; ++slot) {
      if (slot->u1.Function == reinterpret_cast<ULONG_PTR>(original)) {
        Write(slot, replacement);
        ++replaced;
      }
    }
  }
  return replaced;
}
