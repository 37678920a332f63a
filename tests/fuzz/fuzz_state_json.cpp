// state.json as the program reads it at start: the reader that keeps duplicate members,
// format detection, migration of the older formats and the lenient record decoders. What
// it decodes must be written back as a text that decodes to the same workspace.
#include "workspace/json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = tw::parse_json_keeping_duplicates(text);
  if (!parsed || !parsed->is_object()) return 0;
  const tw::DecodedWorkspace decoded = tw::decode_saved_workspace(*parsed);
  const std::string saved = tw::state_json_text(decoded.workspace);
  const auto reparsed = tw::parse_json_keeping_duplicates(saved);
  if (!reparsed || !reparsed->is_object()) std::abort();
  const tw::DecodedWorkspace again = tw::decode_saved_workspace(*reparsed);
  if (!again.messages.empty() || !(again.workspace == decoded.workspace)) std::abort();
  if (tw::state_json_text(again.workspace) != saved) std::abort();
  return 0;
}
