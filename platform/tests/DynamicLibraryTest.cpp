#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/LastError.h"

namespace fs = std::filesystem;

namespace {

struct MapCase {
  const char* in;
  const char* out;
};

TEST(LibraryNames, MapToSharedObjects) {
  const MapCase cases[] = {
      {"velmoratarnwick.dll", "libvelmoratarnwick.so"},
      {"Skerrow.DLL", "libSkerrow.so"},
      {"Kernel32.dll", "libKernel32.so"},
      {"OCI.dll", "libOCI.so"},
      {"VelmoraOrvexAPI", "libVelmoraOrvexAPI.so"},
      {"x.Dll", "libx.so"},
      {"/opt/a/Skerrow.dll", "/opt/a/libSkerrow.so"},
      {"/opt/a/libSkerrow.so", "/opt/a/libSkerrow.so"},
      {"libm.so.6", "libm.so.6"},
  };
  for (const auto& c : cases) EXPECT_EQ(Vlm::sys::MapLibraryFileName(c.in), c.out) << c.in;
}

class SearchPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("vlm_search_" + std::to_string(getpid()));
    fs::create_directories(root / "first");
    fs::create_directories(root / "second");
    std::ofstream(root / "second" / "libFound.so") << "x";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(SearchPathTest, FoundInSecondFolder) {
  const std::string path = (root / "first").string() + ";" + (root / "second").string();
  char buffer[260];
  const uint32_t n = Vlm::sys::SearchPathA(path.c_str(), "Found.dll", sizeof buffer, buffer);
  const std::string expected = fs::canonical(root / "second" / "libFound.so").string();
  ASSERT_EQ(n, expected.size());
  EXPECT_EQ(std::string(buffer), expected);
}

TEST_F(SearchPathTest, NotFoundGivesZero) {
  const std::string path = (root / "first").string() + ";;" + (root / "nowhere").string();
  char buffer[260] = "untouched";
  EXPECT_EQ(Vlm::sys::SearchPathA(path.c_str(), "Found.dll", sizeof buffer, buffer), 0u);
  EXPECT_STREQ(buffer, "untouched");
}

TEST_F(SearchPathTest, PathThatDoesNotFitReportsItsSize) {
  // A folder name long enough that the full path needs 260 or more characters.
  fs::path deep = root;
  while (deep.string().size() < 270) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  std::ofstream(deep / "libFound.so") << "x";
  const std::string expected = fs::canonical(deep / "libFound.so").string();
  ASSERT_GE(expected.size(), 260u);
  char buffer[260] = "untouched";
  const uint32_t n = Vlm::sys::SearchPathA(deep.string().c_str(), "Found.dll", sizeof buffer, buffer);
  EXPECT_EQ(n, expected.size() + 1);
  EXPECT_STREQ(buffer, "untouched");
}

TEST_F(SearchPathTest, RelativeFoldersAreTakenAgainstTheModuleFolderNotTheCurrentDirectory) {
  const std::string moduleFolder = Vlm::sys::ModuleFolder(reinterpret_cast<const void*>(&Vlm::sys::SearchPathA));
  ASSERT_FALSE(moduleFolder.empty());
  // Planted in the current directory: "." must not see it.
  const fs::path oldCwd = fs::current_path();
  fs::current_path(root / "second");
  char buffer[260];
  EXPECT_EQ(Vlm::sys::SearchPathA(".", "Found.dll", sizeof buffer, buffer), 0u);
  EXPECT_EQ(Vlm::sys::SearchPathA("second", "Found.dll", sizeof buffer, buffer), 0u);
  fs::current_path(oldCwd);

  // A folder relative to the module's own folder is found.
  const fs::path sub = fs::path(moduleFolder) / ("vlm_rel_" + std::to_string(getpid()));
  fs::create_directories(sub);
  std::ofstream(sub / "libFound.so") << "x";
  const std::string rel = "nothing_here;" + sub.filename().string();
  const uint32_t n = Vlm::sys::SearchPathA(rel.c_str(), "Found.dll", sizeof buffer, buffer);
  EXPECT_GT(n, 0u);
  EXPECT_EQ(std::string(buffer), fs::canonical(sub / "libFound.so").string());
  fs::remove_all(sub);
}

TEST(DynamicLoad, LoadResolveFree) {
  Vlm::sys::ModuleHandle m = Vlm::sys::LoadLibraryA(PROBE_MODULE);
  ASSERT_NE(m, nullptr) << Vlm::sys::FormatSystemMessage(Vlm::sys::GetLastError());
  auto fn = reinterpret_cast<int (*)()>(Vlm::sys::GetProcAddress(m, "ProbeAnswer"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  EXPECT_EQ(Vlm::sys::GetProcAddress(m, "NoSuchSymbol"), nullptr);
  EXPECT_EQ(Vlm::sys::GetLastError(), Vlm::sys::kErrorDynamicLoad);
  EXPECT_NE(Vlm::sys::FormatSystemMessage(Vlm::sys::kErrorDynamicLoad).find("NoSuchSymbol"), std::string::npos);
  EXPECT_TRUE(Vlm::sys::FreeLibrary(m));
}

TEST(DynamicLoad, MissingLibraryFailsWithText) {
  EXPECT_EQ(Vlm::sys::LoadLibraryA("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(Vlm::sys::GetLastError(), Vlm::sys::kErrorDynamicLoad);
  EXPECT_NE(Vlm::sys::FormatSystemMessage(Vlm::sys::GetLastError()).find("libNoSuchLibrary.so"), std::string::npos);
  EXPECT_EQ(Vlm::sys::LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(Vlm::sys::FreeLibrary(nullptr));
}

TEST(DynamicLoad, BareNameIsNotLoadedFromTheCurrentDirectory) {
  const fs::path dir = fs::temp_directory_path() / ("vlm_cwd_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(PROBE_MODULE, dir / "libPlantedProbe.so");
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dir);
  Vlm::sys::ModuleHandle m = Vlm::sys::LoadLibraryA("PlantedProbe.dll");
  fs::current_path(oldCwd);
  EXPECT_EQ(m, nullptr);
  if (m) Vlm::sys::FreeLibrary(m);
  fs::remove_all(dir);
}

TEST(DynamicLoad, DebugOutputIsAbsentWithoutKernel32) {
  if (std::getenv("LD_LIBRARY_PATH") &&
      std::string(std::getenv("LD_LIBRARY_PATH")).find("kernel32") != std::string::npos)
    GTEST_SKIP() << "a stand-in debugger library is on LD_LIBRARY_PATH, so debugger output exists";
  const Vlm::sys::DebugOutput out = Vlm::sys::FindOutputDebugString();
  EXPECT_EQ(out.function, nullptr);
  EXPECT_EQ(out.module, nullptr);
}

}  // namespace
