// Redirects a function itself, at its entry, so that every call of it from
// anywhere in the process goes to a replacement, however the caller found the
// function's address and whenever it did. The first instructions of the
// function make way for a jump; they are kept, with a jump back to the rest,
// in a gateway through which the replacement calls the function as it was.
#pragma once

// Points function's entry at replacement; the gateway that makes the original
// call, or nullptr, with nothing changed, when the entry does not begin with
// instructions that can be moved as they are (the hot-patch prologue
// "mov edi, edi; push ebp; mov ebp, esp", a stack-aligning prologue, pushes
// and stack adjustments, five bytes of them at least).
const void* RedirectEntry(void* function, const void* replacement);
