// Builds zip archives for the tests with libzip: files with modes, folders and links.
#pragma once

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tw::test {

struct ZipEntry {
  std::string name;
  std::string data;          // file content, or a link's target
  unsigned mode = 0100644;   // S_IFREG | 0644 by default; S_IFLNK, S_IFDIR for others
};

inline void make_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries, bool store = false) {
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!za) throw std::runtime_error("zip_open");
  for (const auto& e : entries) {
    zip_int64_t index;
    if (S_ISDIR(e.mode)) {
      index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    if (index < 0) throw std::runtime_error(std::string("zip add: ") + zip_strerror(za));
    zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(e.mode) << 16);
    if (store) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close");
}

}  // namespace tw::test
