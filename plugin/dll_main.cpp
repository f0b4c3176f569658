// The library's load and unload notifications: no plug-in work, always success. On an unload by
// FreeLibrary it gives back what the statically linked C++ runtime allocated at load.
#include <windows.h>

#if defined(__GLIBCXX__)
// libstdc++'s own release of its emergency exception pool (74,752 bytes, allocated when the library loads).
// Afterwards no exception may be thrown: only the loader's calls follow.
namespace __gnu_cxx {
extern "C++" void __freeres();
}  // namespace __gnu_cxx
#endif

// reserved is null when FreeLibrary unloads the library and non-null when the process is ending, whose
// memory goes anyway.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
#if defined(__GLIBCXX__)
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) __gnu_cxx::__freeres();
#else
  (void)reason;
  (void)reserved;
#endif
  return TRUE;
}
