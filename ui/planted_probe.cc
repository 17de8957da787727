// A DLL that the DLL-search test plants beside its executable: loading it by
// bare name must fail once the search is restricted to the system folder.
#include <windows.h>

extern "C" __declspec(dllexport) int PlantedProbe() { return 42; }
