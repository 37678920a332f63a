// The argument decoding of host commands: the named-argument reader and the record
// decoders and checks the commands run before their bodies. Every refusal is an
// ArgumentError or the decoder's error, never anything else.
#include "commands/args.h"
#include "sidecar/job_id.h"
#include "workspace/checks.h"
#include "workspace/studios.h"
#include "workspace/json.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <class F>
void refused_cleanly(F&& f) {
  try {
    f();
  } catch (const tw::ArgumentError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto args_json = nlohmann::json::parse(text, nullptr, false);
  if (args_json.is_discarded()) return 0;
  const tw::Args args(args_json, "fuzz");
  // Every key the call carries (a few at most) and one it lacks.
  std::vector<std::string> keys{"missing"};
  if (args_json.is_object()) {
    for (const auto& [key, value] : args_json.items()) {
      if (keys.size() > 8) break;
      keys.push_back(key);
    }
  }
  // One reader per key, chosen by the key: refusals throw, and throwing is slow under the
  // sanitizers; across inputs every reader meets every kind of value.
  for (const std::string& key : keys) {
    const std::size_t pick = key.size() + (key.empty() ? 0 : static_cast<unsigned char>(key[0]));
    refused_cleanly([&] {
      switch (pick % 9) {
        case 0: (void)args.text(key); break;
        case 1: (void)args.opt_text(key); break;
        case 2: (void)args.number(key); break;
        case 3: (void)args.opt_number(key); break;
        case 4: (void)args.flag(key); break;
        case 5: (void)args.opt_flag(key); break;
        case 6: (void)args.value(key); break;
        case 7: (void)args.opt_value(key); break;
        default: (void)args.opt_texts(key); break;
      }
    });
  }
  (void)tw::describe_json_value(args_json);
  if (auto settings = tw::decode_settings(args_json)) (void)tw::check_settings(*settings);
  if (auto overrides = tw::decode_overrides(args_json)) (void)tw::check_overrides(*overrides);
  if (args_json.is_string()) {
    const auto& s = args_json.get_ref<const std::string&>();
    (void)tw::check_studio_name(s);
    (void)tw::check_studio_color(s);
    (void)tw::is_valid_job_id(s);
    (void)tw::is_valid_hhmm(s);
  }
  return 0;
}
