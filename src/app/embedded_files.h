// The web UI compiled into the program: each file one Brotli stream, looked up by its
// exact path below the page origin ("/index.html").
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::embedded {

struct EmbeddedFile {
  std::string_view key;
  std::span<const unsigned char> compressed;
  std::size_t size;  // uncompressed bytes
};

namespace generated {
extern const EmbeddedFile files[];
extern const std::size_t file_count;
extern const std::string_view script_hashes[];
extern const std::size_t script_hash_count;
}  // namespace generated

// Every embedded file with its compressed bytes.
std::span<const EmbeddedFile> list();

// The file's bytes, or nothing when no entry has exactly this key or its stream
// does not decompress.
std::optional<std::string> get(std::string_view key);

// Decompresses one Brotli stream; nothing when the stream is damaged.
std::optional<std::string> brotli_decode(std::span<const unsigned char> compressed);

// The CSP sources of every script ("'sha256-…'"), sorted.
std::span<const std::string_view> script_hashes();

// The script hashes a page's policy lists: every script's plus the page's own inline
// scripts (none: no page has an inline script).
std::vector<std::string> hashes_for_page(std::string_view page_key);

}  // namespace tw::embedded
