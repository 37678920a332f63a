/*
 * Serves the web UI files that the generated tables compile in. get finds an entry by exact key
 * with a linear scan and decompresses it again on every call, so no decoded bytes are kept between
 * calls. hashes_for_page copies the generated script hashes, which the page's content security
 * policy header lists.
 */
#include "app/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace tw::embedded {

std::span<const EmbeddedFile> list() {
  return {generated::files, generated::file_count};
}

std::optional<std::string> brotli_decode(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  // Creating the decoder can fail; that is reported as none, the same as a damaged stream.
  if (!state) return std::nullopt;

  constexpr std::size_t piece = 4096;
  std::string out;
  out.reserve(compressed.size());
  unsigned char buffer[piece];
  std::size_t offset = 0;
  for (;;) {
    // Input is offered at most 4096 bytes at a time, starting from wherever the decoder stopped
    // reading; a 10000-byte stream is first offered 4096 bytes.
    std::size_t available_in = std::min(piece, compressed.size() - offset);
    const uint8_t* next_in = compressed.data() + offset;
    BrotliDecoderResult result;
    // The inner loop drains output through the fixed buffer until the decoder stops asking for
    // room; each pass appends only the bytes it produced.
    do {
      std::size_t available_out = piece;
      uint8_t* next_out = buffer;
      result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      out.append(reinterpret_cast<const char*>(buffer), piece - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // The new offset is wherever the decoder stopped reading, which can fall short of the end of
    // the offered piece.
    offset = static_cast<std::size_t>(next_in - compressed.data());
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // Needs more input: a stream that ends here is truncated.
    if (offset >= compressed.size()) return std::nullopt;
  }
}

// Keys compare exactly, and both a missing entry and a damaged stream give none.
std::optional<std::string> get(std::string_view key) {
  for (const auto& file : list()) {
    if (file.key == key) return brotli_decode(file.compressed);
  }
  return std::nullopt;
}

std::span<const std::string_view> script_hashes() {
  return {generated::script_hashes, generated::script_hash_count};
}

std::vector<std::string> hashes_for_page(std::string_view page_key) {
  std::vector<std::string> out;
  for (auto h : script_hashes()) out.emplace_back(h);
  // Pages have no inline scripts, so no page adds hashes of its own.
  (void)page_key;
  return out;
}

}  // namespace tw::embedded
