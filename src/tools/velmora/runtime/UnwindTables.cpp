// On 32-bit Windows: where GCC's unwinder, linked into the image, finds the
// DWARF unwind table entry (the FDE) of a code address, defined here in place
// of libgcc_eh's own (unwind-dw2-fde.o), which is then not linked in.
//
// GCC's unwinder unwinds the frames of 32-bit code through the .eh_frame
// tables of the image, which its own lookup finds only once they are
// registered (by GCC's crtbegin.o, at load), keeps in a list guarded by a lock
// and sorts on first use, in a heap allocation. With the win32 thread model
// that lock is a semaphore made at the first registration and never closed: a
// handle left behind by every load of the image. This lookup needs no
// registration, no lock and no allocation: it reads the image's own .eh_frame
// section, which it finds through the image's section table, and searches it
// from the start for the entry whose code range holds the address. The tables
// are read-only, so threads may search them at once; the unwinder asks only
// for the frames of one exception, a few at a time.
//
// lld puts the .eh_frame tables of all the image's objects into one section,
// named ".eh_fram" in the section table (eight characters are all that an
// image's section header holds). The entries are those of the DWARF call
// frame information as GCC's unwinder reads it (a CIE, the common
// information, and the FDEs that refer to it; each FDE's code range is encoded
// as its CIE's augmentation says), ending at the section's end or at a zero
// length.
#include <windows.h>

#include <cstdint>
#include <cstring>

// The image's own DOS header, which lld defines at the image's base.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// DW_EH_PE_* pointer encodings: the low four bits give the format, the next
// three how the value applies; 0xff is "no value".
constexpr std::uint8_t kOmit = 0xff;
constexpr std::uint8_t kFormatMask = 0x0f;
constexpr std::uint8_t kApplicationMask = 0x70;
constexpr std::uint8_t kAbsolute = 0x00;
constexpr std::uint8_t kPcRelative = 0x10;
constexpr std::uint8_t kAligned = 0x50;
constexpr std::uint8_t kIndirect = 0x80;

struct Section {
  const std::uint8_t* begin = nullptr;
  const std::uint8_t* end = nullptr;
};

// The image's .eh_frame section, or an empty one when it has none.
Section FrameTables() {
  const auto* base = reinterpret_cast<const std::uint8_t*>(&__ImageBase);
  const auto* headers =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
  for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section) {
    if (std::memcmp(section->Name, ".eh_fram", IMAGE_SIZEOF_SHORT_NAME) == 0) {
      const std::uint8_t* begin = base + section->VirtualAddress;
      return {begin, begin + section->Misc.VirtualSize};
    }
  }
  return {};
}

std::uint32_t Read32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Reads an unsigned LEB128 number at p, and moves p past it.
std::uintptr_t ReadUleb(const std::uint8_t*& p, const std::uint8_t* end) {
  std::uintptr_t value = 0;
  unsigned shift = 0;
  while (p < end) {
    const std::uint8_t byte = *p++;
    if (shift < 8 * sizeof value) {
      value |= static_cast<std::uintptr_t>(byte & 0x7f) << shift;
    }
    shift += 7;
    if ((byte & 0x80) == 0) {
      break;
    }
  }
  return value;
}

void SkipLeb(const std::uint8_t*& p, const std::uint8_t* end) {
  while (p < end && (*p++ & 0x80) != 0) {
  }
}

// Reads a value of the given encoding at p, and moves p past it; false when
// the encoding is not one that code ranges use.
bool ReadEncoded(std::uint8_t encoding, const std::uint8_t*& p,
                 const std::uint8_t* end, std::uintptr_t& value) {
  const std::uint8_t* field = p;
  if ((encoding & kApplicationMask) == kAligned) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    p += (sizeof(void*) - address % sizeof(void*)) % sizeof(void*);
    encoding = 0;
  }
  std::size_t size = 0;
  switch (encoding & kFormatMask) {
    case 0x00:  // absptr
    case 0x03:  // udata4
    case 0x0b:  // sdata4
      size = 4;
      break;
    case 0x02:  // udata2
    case 0x0a:  // sdata2
      size = 2;
      break;
    case 0x04:  // udata8
    case 0x0c:  // sdata8
      size = 8;
      break;
    case 0x01:  // uleb128
      value = ReadUleb(p, end);
      size = 0;
      break;
    default:
      return false;
  }
  if (size != 0) {
    if (end - p < static_cast<std::ptrdiff_t>(size)) {
      return false;
    }
    std::uint64_t raw = 0;
    std::memcpy(&raw, p, size);
    if ((encoding & 0x08) != 0 && size < 8 && (raw >> (8 * size - 1)) != 0) {
      raw |= ~std::uint64_t{0} << (8 * size);  // sign-extend sdata2/sdata4
    }
    value = static_cast<std::uintptr_t>(raw);
    p += size;
  }
  switch (encoding & kApplicationMask) {
    case kAbsolute:
      return true;
    case kPcRelative:
      value += reinterpret_cast<std::uintptr_t>(field);
      return true;
    default:
      return false;
  }
}

// The pointer encoding of the code ranges of the FDEs that refer to the CIE
// at cie (its length field), or kOmit when the CIE cannot be read.
std::uint8_t RangeEncoding(const std::uint8_t* cie, const std::uint8_t* end) {
  const std::uint8_t* entryEnd = cie + 4 + Read32(cie);
  if (entryEnd > end || entryEnd - cie < 9) {
    return kOmit;
  }
  const std::uint8_t* p = cie + 8;
  const std::uint8_t version = *p++;
  const auto* augmentation = reinterpret_cast<const char*>(p);
  while (p < entryEnd && *p != 0) {
    ++p;
  }
  ++p;
  if (augmentation[0] == 'e' && augmentation[1] == 'h') {
    p += sizeof(void*);
    augmentation += 2;
  }
  SkipLeb(p, entryEnd);  // code alignment factor
  SkipLeb(p, entryEnd);  // data alignment factor
  if (version == 1) {
    ++p;  // return address register
  } else {
    SkipLeb(p, entryEnd);
  }
  if (augmentation[0] != 'z') {
    return kAbsolute;
  }
  ReadUleb(p, entryEnd);  // the augmentation data's length
  for (const char* letter = augmentation + 1; *letter != 0 && p < entryEnd;
       ++letter) {
    switch (*letter) {
      case 'R':
        return *p;
      case 'P': {
        const std::uint8_t personality = *p++;
        std::uintptr_t ignored = 0;
        const auto direct = static_cast<std::uint8_t>(personality & ~kIndirect);
        if (!ReadEncoded(direct, p, entryEnd, ignored)) {
          return kOmit;
        }
        break;
      }
      case 'L':
        ++p;
        break;
      case 'S':
      case 'B':
        break;
      default:
        return kOmit;
    }
  }
  return kAbsolute;
}

}  // namespace

// What the unwinder learns of the entry besides the entry itself: the bases
// of text- and data-relative encodings, which no table of this image uses,
// and the start of the function.
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};

// The FDE (at its length field) whose code range holds pc, with its bases in
// bases; null when no table entry of this image holds pc.
extern "C" const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases) {
  const Section tables = FrameTables();
  const auto address = reinterpret_cast<std::uintptr_t>(pc);
  const std::uint8_t* entry = tables.begin;
  while (tables.end - entry >= 4) {
    const std::uint32_t length = Read32(entry);
    if (length == 0 || length == 0xffffffff ||
        static_cast<std::uint32_t>(tables.end - entry - 4) < length ||
        length < 4) {
      break;
    }
    const std::uint8_t* next = entry + 4 + length;
    const std::uint32_t cieOffset = Read32(entry + 4);
    const auto offset = static_cast<std::uint32_t>(entry + 4 - tables.begin);
    if (cieOffset != 0 && cieOffset <= offset) {
      const std::uint8_t* cie = entry + 4 - cieOffset;
      const std::uint8_t encoding = RangeEncoding(cie, tables.end);
      const std::uint8_t* p = entry + 8;
      std::uintptr_t start = 0;
      std::uintptr_t range = 0;
      if (encoding != kOmit && ReadEncoded(encoding, p, next, start) &&
          ReadEncoded(encoding & kFormatMask, p, next, range) && start != 0 &&
          address >= start && address - start < range) {
        bases->tbase = nullptr;
        bases->dbase = nullptr;
        bases->func = reinterpret_cast<void*>(start);
        return entry;
      }
    }
    entry = next;
  }
  return nullptr;
}
