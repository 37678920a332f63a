// Links of the program's scheme: the URL parser, the second start's command line, the
// deep-link service's payload and the router that picks one action for a batch.
#include "app/deep_link.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // As a command line: NUL bytes separate the arguments.
  std::vector<std::string> args{"/usr/bin/tidewarden-desktop"};
  std::vector<tw::shell::Url> urls;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\0', at);
    const std::string_view arg = text.substr(at, end == std::string_view::npos ? end : end - at);
    args.emplace_back(arg);
    if (auto url = tw::shell::parse_url(arg)) {
      if (url->query) (void)tw::shell::parse_form_query(*url->query);
      if (auto folder = tw::deep_link_folder(*url); folder && folder->size() > tw::kDeepLinkMaxFolderBytes)
        std::abort();
      urls.push_back(std::move(*url));
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  static const std::vector<std::string> schemes{"tidewarden"};
  (void)tw::shell::single_url_argument(args, schemes);
  (void)tw::route_deep_links(urls);
  if (auto batch = tw::parse_new_url_payload(text)) (void)tw::route_deep_links(*batch);
  (void)tw::shows_main_window(text);
  return 0;
}
