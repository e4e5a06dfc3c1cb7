// The DLL's version resource, read the way Windows shows it in the file's properties: the
// product and file version are CMake's project(VERSION), handed to this test by the build.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/refhost/plugin_module.h"

// Loads the module file's whole version block into one buffer, then checks the binary header and
// the named strings as two separate records of the same version, since either could drift alone.
TEST(VersionResource, NamesTheProductAndItsVersion) {
  const std::string path = PluginModule::DefaultPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << path;
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query yields a pointer into data, not a copy, so the buffer must outlive every use of
  // fixed.
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
  EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
  EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
  // Each DWORD packs two 16-bit parts: 2.5.1 would give 0x00020005 here and 1 in the high word of
  // the LS half.
  EXPECT_EQ(static_cast<DWORD>(TARVEX_CMAKE_VERSION_MAJOR), HIWORD(fixed->dwProductVersionMS));
  EXPECT_EQ(static_cast<DWORD>(TARVEX_CMAKE_VERSION_MINOR), LOWORD(fixed->dwProductVersionMS));
  EXPECT_EQ(static_cast<DWORD>(TARVEX_CMAKE_VERSION_PATCH), HIWORD(fixed->dwProductVersionLS));
  auto text = [&](const char* name) {
    char* value = nullptr;
    UINT n = 0;
    const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
    // A missing string becomes an empty one, so the comparisons below fail instead of reading
    // through null.
    if (!VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &n) || value == nullptr)
      return std::string();
    return std::string(value);
  };
  EXPECT_EQ("Tarvex", text("ProductName"));
  EXPECT_EQ("tarvex.dll", text("OriginalFilename"));
  EXPECT_FALSE(text("FileDescription").empty());
  EXPECT_EQ(TARVEX_CMAKE_VERSION, text("ProductVersion"));
  EXPECT_EQ(TARVEX_CMAKE_VERSION, text("FileVersion"));
}
