// Temporary folders and small file helpers for the workspace tests.
#pragma once

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tw::testing {

using TempDir = tw::test::ScratchFolder;

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  ASSERT_TRUE(tw::test::write_text(path, bytes)) << path;
}

inline std::string read_bytes(const std::filesystem::path& path) { return tw::test::read_text(path); }

}  // namespace tw::testing
