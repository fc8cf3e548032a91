/*
 * The start-up object that velmora.dll (and velmora-msi.dll, which links the
 * library's units) is linked with in place of the toolchain's crtbegin.o: it
 * registers the DLL's DWARF unwind tables with the unwinder linked into the
 * DLL, the one that every exception thrown inside the DLL goes through.
 *
 * The toolchain's crtbegin.o looks for libgcc_s_dw2-1.dll in the process when
 * the DLL loads and, if it is there, registers the tables with that shared
 * copy instead. That suits a module that unwinds through the shared copy, but
 * velmora.dll links its runtime statically: its own unwinder would then find
 * no tables, and running out of memory inside ExtSet would abort the host
 * instead of answering 0. Here the choice does not depend on what the host has
 * loaded.
 *
 * The compiler driver links this object where it links crtbegin.o: first after
 * dllcrt2.o, before every object and library of the DLL, while crtend.o, last
 * on the line, ends the .eh_frame section with a zero word and calls
 * __gcc_register_frame as the DLL's first constructor. So the tables from
 * tableStart to that word are all of the DLL's own code, libstdc++ and the
 * unwinder included.
 */
#include <stdlib.h>

/*
 * The unwinder's record of one registered table, kept here for as long as the
 * table stays registered. libgcc's struct object is six pointers on this
 * target; it is given room for eight.
 */
struct object {
  void* fields[8];
};

/* From libgcc_eh, the unwinder linked into the DLL. */
void __register_frame_info(const void* table, struct object* record);
void* __deregister_frame_info(const void* table);

/* Called by crtend.o's constructor. */
void __gcc_register_frame(void);

__extension__ static const char tableStart[]
    __attribute__((used, section(".eh_frame"), aligned(4))) = {};

static struct object record;

static void DeregisterUnwindTables(void) {
  __deregister_frame_info(tableStart);
}

void __gcc_register_frame(void) {
  __register_frame_info(tableStart, &record);
  atexit(DeregisterUnwindTables);
}
