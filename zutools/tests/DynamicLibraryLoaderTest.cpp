#include "zutools/DynamicLibraryLoader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace fs = std::filesystem;

namespace {

using ProbeFn = int (*)();

int CallProbe(ClDynamicLibrary& library) {
  void* address = nullptr;
  library.GetProcedure(&address, "ProbeAnswer");
  return reinterpret_cast<ProbeFn>(address)();
}

// Runs a library operation that must fail; returns the exception.
template <class F>
ClException ExpectLoadFail(F f) {
  try {
    f();
  } catch (const ClExDynamicLibraryLoadFail& e) {
    return e;
  }
  ADD_FAILURE() << "no ClExDynamicLibraryLoadFail";
  return ClException("", 0, false, "Unknown", -1);
}

// A scratch folder that also serves as the current directory, holding the
// impostor module under the real module's file name.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(fs::temp_directory_path()) / ("vlm_loader_" + std::to_string(getpid()));
    fs::create_directories(root / "zutools_loader_probe");
    fs::copy_file(IMPOSTOR_MODULE, root / "libLoaderProbe.so");
    fs::copy_file(IMPOSTOR_MODULE, root / "zutools_loader_probe" / "libLoaderProbe.so");
    fs::copy_file(IMPOSTOR_MODULE, root / "libPlanted.so");
    oldCwd = fs::current_path();
    fs::current_path(root);
  }
  void TearDown() override {
    fs::current_path(oldCwd);
    fs::remove_all(root);
  }

  // A copy of the real module whose full path has exactly `length` characters.
  std::string PlaceProbeAtPathLength(size_t length) {
    const std::string file = "libLoaderProbe.so";
    fs::path folder = root / "deep";
    // Characters still to add, each folder taking a '/' and at least one more.
    size_t remaining = length - folder.string().size() - 1 - file.size();
    while (remaining > 0) {
      size_t component = remaining - 1 > 200 ? 200 : remaining - 1;
      if (remaining - 1 - component == 1) --component;
      folder /= std::string(component, 'p');
      remaining -= component + 1;
    }
    fs::create_directories(folder);
    const fs::path target = folder / file;
    fs::copy_file(PROBE_MODULE, target);
    EXPECT_EQ(target.string().size(), length);
    return target.string();
  }

  fs::path root;
  fs::path oldCwd;
};

TEST_F(LoaderTest, FindsTheLibraryInTheSecondFolderAndRemembersItsFullPath) {
  const std::string realPath = fs::canonical(PROBE_MODULE).string();
  const std::string realFolder = fs::path(realPath).parent_path().string();
  // Relative folders are taken against the test program's folder, so the
  // copies in the current directory are never seen.
  const std::string paths[] = {"no_such_folder;zutools_loader_probe", "/no/such/folder;" + realFolder};
  for (const std::string& searchPath : paths) {
    ClDynamicLibraryLoader loader;
    loader.LoadFromSearchPath(searchPath.c_str(), "LoaderProbe.dll");
    EXPECT_STREQ(loader.GetPath(), realPath.c_str()) << searchPath;
    EXPECT_STREQ(loader.GetFileName(), realPath.c_str()) << searchPath;
    EXPECT_EQ(CallProbe(loader), 42) << searchPath;
    loader.UnloadLocked();
    EXPECT_STREQ(loader.GetPath(), "");
    EXPECT_EQ(loader.GetModule(), nullptr);
    EXPECT_EQ(loader.GetFileName(), nullptr);
  }
}

TEST_F(LoaderTest, FallsBackToThePlainNameAndTheSystemSearch) {
  // Not in the search path: the plain name is loaded through the program's run
  // path, not from the current directory that holds an impostor.
  ClDynamicLibraryLoader loader;
  loader.LoadFromSearchPath("no_such_folder;.", "LoaderProbe.dll");
  EXPECT_STREQ(loader.GetPath(), "LoaderProbe.dll");
  EXPECT_EQ(CallProbe(loader), 42);
  loader.UnloadLocked();

  ClDynamicLibraryLoader direct;
  direct.LoadFromSearchPath(nullptr, "LoaderProbe.dll");
  EXPECT_STREQ(direct.GetPath(), "LoaderProbe.dll");
  EXPECT_EQ(CallProbe(direct), 42);
}

TEST_F(LoaderTest, LibraryPlantedInTheCurrentDirectoryIsNotLoaded) {
  ASSERT_TRUE(fs::exists("libPlanted.so"));
  ClDynamicLibraryLoader loader;
  const ClException e = ExpectLoadFail([&] { loader.LoadFromSearchPath(".;zutools_loader_probe", "Planted.dll"); });
  EXPECT_EQ(e.GetCode(), ZRC_ERROR_FILE_OPEN_FAIL);
  EXPECT_NE(std::string(e.what()).find("Planted.dll"), std::string::npos) << e.what();
  EXPECT_STREQ(loader.GetPath(), "");
  EXPECT_EQ(loader.GetModule(), nullptr);
}

TEST_F(LoaderTest, FoundPathOf260CharactersOrMoreIsNotUsed) {
  const std::string fits = PlaceProbeAtPathLength(259);
  {
    ClDynamicLibraryLoader loader;
    loader.LoadFromSearchPath(fs::path(fits).parent_path().c_str(), "LoaderProbe.dll");
    EXPECT_STREQ(loader.GetPath(), fits.c_str());
  }
  for (size_t length : {260u, 300u}) {
    const std::string tooLong = PlaceProbeAtPathLength(length);
    ClDynamicLibraryLoader loader;
    loader.LoadFromSearchPath(fs::path(tooLong).parent_path().c_str(), "LoaderProbe.dll");
    EXPECT_STREQ(loader.GetPath(), "LoaderProbe.dll") << length;
    EXPECT_EQ(CallProbe(loader), 42);
    fs::remove_all(root / "deep");
  }
}

TEST_F(LoaderTest, LoadLockedRefusesAPathTooLongToRemember) {
  const std::string tooLong = PlaceProbeAtPathLength(260);
  ClDynamicLibraryLoader loader;
  const ClException e = ExpectLoadFail([&] { loader.LoadLocked(tooLong.c_str()); });
  EXPECT_EQ(e.GetCode(), ZRC_ERROR_FILE_OPEN_FAIL);
  EXPECT_EQ(loader.GetModule(), nullptr);
  EXPECT_STREQ(loader.GetPath(), "");
}

TEST(DynamicLibrary, FailuresCarryTheirCodeAndName) {
  ClDynamicLibraryLoader loader;
  ClException e = ExpectLoadFail([&] { loader.LoadFromSearchPath("no_such_folder", "NoSuchLibrary.dll"); });
  EXPECT_EQ(e.GetCode(), ZRC_ERROR_FILE_OPEN_FAIL);
  // The system's text for the failure, then the name.
  EXPECT_NE(std::string(e.what()).find("libNoSuchLibrary.so"), std::string::npos) << e.what();
  EXPECT_NE(std::string(e.what()).find("NoSuchLibrary.dll"), std::string::npos) << e.what();

  loader.LoadLocked(PROBE_MODULE);
  void* address = &loader;
  e = ExpectLoadFail([&] { loader.GetProcedure(&address, "NoSuchSymbol"); });
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(e.GetCode(), ZRC_ERROR_UNKNOWN_PARAMETER);
  EXPECT_NE(std::string(e.what()).find("NoSuchSymbol"), std::string::npos) << e.what();
}

TEST(DynamicLibrary, UnloadOfAnEmptyObjectDoesNothing) {
  ClDynamicLibrary library;
  EXPECT_NO_THROW(library.Unload());
  ClDynamicLibraryLoader loader;
  EXPECT_NO_THROW(loader.UnloadLocked());
  EXPECT_STREQ(loader.GetPath(), "");
}

TEST(DynamicLibrary, LoadingAgainReleasesTheFirstModule) {
  ClDynamicLibraryLoader loader;
  loader.LoadLocked(PROBE_MODULE);
  loader.LoadLocked(IMPOSTOR_MODULE);
  EXPECT_STREQ(loader.GetPath(), IMPOSTOR_MODULE);
  EXPECT_EQ(CallProbe(loader), 7);
  EXPECT_THROW(loader.LoadLocked("NoSuchLibrary.dll"), ClExDynamicLibraryLoadFail);
  EXPECT_EQ(loader.GetModule(), nullptr);
  EXPECT_STREQ(loader.GetPath(), "");
}

// Gives a test access to the module handle, to make the system's unload fail.
class PlantedLibrary : public ClDynamicLibraryLoader {
 public:
  Vlm::sys::ModuleHandle SwapModule(Vlm::sys::ModuleHandle module) {
    Vlm::sys::ModuleHandle old = m_hModule;
    m_hModule = module;
    return old;
  }
};

TEST(DynamicLibrary, FailedUnloadKeepsModuleNameAndPath) {
  PlantedLibrary loader;
  loader.LoadLocked(PROBE_MODULE);
  // A handle the system never gave out: its unload fails ("not open").
  alignas(64) static unsigned char notOpen[16384] = {};
  Vlm::sys::ModuleHandle real = loader.SwapModule(notOpen);
  const ClException e = ExpectLoadFail([&] { loader.UnloadLocked(); });
  EXPECT_EQ(e.GetCode(), ZRC_ERROR_IO);
  // The system's text for the failure, then the remembered name.
  const std::string text = e.what();
  const std::string tail = std::string("\n") + PROBE_MODULE;
  ASSERT_GT(text.size(), tail.size() + 1) << text;
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_EQ(loader.GetModule(), static_cast<void*>(notOpen));
  EXPECT_STREQ(loader.GetFileName(), PROBE_MODULE);
  EXPECT_STREQ(loader.GetPath(), PROBE_MODULE);
  loader.SwapModule(real);
  loader.UnloadLocked();
  EXPECT_STREQ(loader.GetPath(), "");
}

// After a failed unload the module's state is unknown: an owner that gives
// it up forgets it without unloading it again, and a later load starts afresh.
TEST(DynamicLibrary, AnAbandonedModuleIsNeverUnloadedAgain) {
  PlantedLibrary loader;
  loader.LoadLocked(PROBE_MODULE);
  alignas(64) static unsigned char notOpen[16384] = {};
  Vlm::sys::ModuleHandle real = loader.SwapModule(notOpen);
  EXPECT_EQ(ExpectLoadFail([&] { loader.UnloadLocked(); }).GetCode(), ZRC_ERROR_IO);
  loader.AbandonLocked();
  EXPECT_EQ(loader.GetModule(), nullptr);
  EXPECT_EQ(loader.GetFileName(), nullptr);
  EXPECT_STREQ(loader.GetPath(), "");
  // A load would first unload a module still held: none is.
  EXPECT_NO_THROW(loader.LoadLocked(PROBE_MODULE));
  EXPECT_EQ(CallProbe(loader), 42);
  EXPECT_NO_THROW(loader.UnloadLocked());
  // The one reference of the planted handle's load is still held.
  Vlm::sys::FreeLibrary(real);
}

}  // namespace
