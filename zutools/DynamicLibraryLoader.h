#pragma once
// Run-time binding of shared libraries: one loaded module with the name it was
// loaded by, and a loader that serialises loading and looks along a search path.
// Library names are the system's own ("velmoratarnwick.dll", "Kernel32.dll");
// the portability layer maps them to shared objects.

#include "platform/DynamicLibrary.h"
#include "zutools/Mutex.h"

class ClDynamicLibrary {
 public:
  ClDynamicLibrary();
  // Unloads a module still held; a failure to free it is ignored here.
  virtual ~ClDynamicLibrary();
  ClDynamicLibrary(const ClDynamicLibrary&) = delete;
  ClDynamicLibrary& operator=(const ClDynamicLibrary&) = delete;

  // -200 with the name when the library cannot be loaded. A module already
  // held is unloaded first.
  void Load(const char* fileName);
  // Nothing held: returns. -204 with the remembered name when the module cannot
  // be freed; the module and the name are then kept.
  void Unload();
  // Forgets the module without unloading it. After a failed Unload the
  // system's state of the module is unknown (glibc's dlclose may fail after it
  // has begun to take the module down), and unloading it again is undefined:
  // an owner that gives it up calls this instead.
  void Abandon() noexcept;
  // Stores the address (null when missing) and throws -206 with the symbol
  // name when it is missing.
  void GetProcedure(void** out, const char* name);

  Vlm::sys::ModuleHandle GetModule() const { return m_hModule; }
  const char* GetFileName() const { return m_pFileName; }

 protected:
  Vlm::sys::ModuleHandle m_hModule;
  char* m_pFileName;
};

class ClDynamicLibraryLoader : public ClDynamicLibrary {
 public:
  // Longest path (with its NUL) the loader remembers.
  static constexpr int kMaxPath = 260;

  ClDynamicLibraryLoader();
  ~ClDynamicLibraryLoader() override;

  // Loads path under the loader's lock and remembers it. A path of kMaxPath
  // characters or more is refused with -200 before anything is loaded.
  void LoadLocked(const char* path);
  // Looks for fileName in the ';'-separated folders of searchPath (relative
  // ones taken against the folder of the module holding this code) and loads
  // the full path found; when it is not found, or its path is kMaxPath
  // characters or longer, loads the plain fileName through the system's own
  // search. A null searchPath loads fileName directly.
  void LoadFromSearchPath(const char* searchPath, const char* fileName);
  // Unloads under the lock; the remembered path is cleared once nothing is held.
  void UnloadLocked();
  // Abandon under the lock; the remembered path is cleared.
  void AbandonLocked() noexcept;

  // Empty when nothing is loaded.
  const char* GetPath() const { return m_szPath; }

 private:
  ClMutex m_mutex;
  char m_szPath[kMaxPath];
};
