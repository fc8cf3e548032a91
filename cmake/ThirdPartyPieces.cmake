# The pieces of the build toolchain that velmora's shipped images may link in
# statically, as the Debian packages of the build machine hold them. Which
# pieces an image does link in is not written here: the record that the
# linker wrote into each image's PDB shows the files (and archive members) it
# took code from (LinkedPieces.cmake), and each file belongs to the first
# piece below whose PACKAGES (a regular expression of the names of the
# packages that hold it), FILES (one of the file's name) and, when given,
# MEMBERS (one of the archive member's name) match it; a linked file that
# none matches stops the build (ThirdPartyNotices.cmake), since its license
# is not known.
#
# Each piece: its name, what it is, and its LICENSE as an SPDX expression, as
# the copyright file of its package (/usr/share/doc/PACKAGE/copyright) gives
# it for the piece's sources: a LicenseRef-NAME is that file's "License: NAME"
# (Debian's machine-readable form), whose text the bill of materials carries;
# TEXTS are the licenses of /usr/share/common-licenses to which that file
# only refers, which the notices carry beside it.
velmora_piece("MinGW's printf"
  DESCRIPTION "mingw-w64's own printf functions (mingw_pformat.c and the "
    "functions over it) and the number conversions beneath them (gdtoa)"
  PACKAGES "^mingw-w64-(i686|x86-64)-dev$"
  FILES "^libmingwex\\.a$"
  MEMBERS "_(mingw_[a-z]*printf[a-z]*|mingw_pformatw?|gdtoa|g__fmt|gmisc|dmisc|misc|strtodg|sum|ulp|smisc|gethex|hexnan|qnan|strtodnrp)\\.o$"
  LICENSE "LicenseRef-Keith-Marshall AND LicenseRef-Lucent AND LicenseRef-David-Gay")
velmora_piece("the C++ demangler"
  DESCRIPTION "libiberty's demangler of C++ names (cp-demangle.c), which "
    "libstdc++'s default terminate handler calls"
  PACKAGES "^g\\+\\+-mingw-w64-(i686|x86-64)-(win32|posix)$"
  FILES "^libstdc\\+\\+\\.a$"
  MEMBERS "^cp-demangle\\.o$"
  LICENSE "GPL-2.0-or-later WITH GCC-exception-2.0"
  TEXTS GPL-2)
velmora_piece("mingw-w64 runtime"
  DESCRIPTION "the C runtime's start-up code and functions, and Windows' "
    "import libraries"
  PACKAGES "^mingw-w64-(i686|x86-64)-dev$"
  FILES "^(dll)?crt2u?\\.o$" "^crt(begin|end)\\.o$"
    "^lib(mingw32|mingwex|moldname|msvcrt)\\.a$"
    "^lib(kernel32|user32|advapi32|shell32|msi)\\.a$"
  LICENSE "ZPL-2.1 AND LicenseRef-Lucent AND LicenseRef-public-domain")
velmora_piece(winpthreads
  DESCRIPTION "mingw-w64's POSIX threads, under the C++ runtime's locks"
  PACKAGES "^mingw-w64-(i686|x86-64)-dev$"
  FILES "^lib(win)?pthread\\.a$"
  LICENSE "MIT AND BSD-3-Clause AND LicenseRef-public-domain")
velmora_piece(libgcc
  DESCRIPTION "GCC's support routines and exception unwinding"
  PACKAGES "^gcc-mingw-w64-(i686|x86-64)-(win32|posix)$"
  FILES "^libgcc(_eh)?\\.a$" "^crt(begin|end)\\.o$"
  LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1"
  TEXTS GPL-3)
velmora_piece(libstdc++
  DESCRIPTION "GCC's C++ standard library"
  PACKAGES "^g\\+\\+-mingw-w64-(i686|x86-64)-(win32|posix)$"
  FILES "^libstdc\\+\\+\\.a$"
  LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1"
  TEXTS GPL-3)
