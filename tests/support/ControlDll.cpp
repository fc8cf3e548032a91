// The control DLL of the repeated-load tests (RepeatedLoads.h): built with the
// toolchain, runtime model and options of the images that velmora ships, it
// holds nothing but the C runtime's DLL entry and one export that does
// nothing, so that what loading and unloading any DLL leaves counts on both
// sides.
extern "C" __declspec(dllexport) void ControlEntry() {}
