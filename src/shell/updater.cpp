/*
 * Implements the update flow in steps that each take the previous step's output: updater_check
 * fetches the JSON feed, capped at 4 MiB, and read_release_document picks out this platform's
 * package URL and signature; download_update_package fetches the package into memory, capped at
 * kUpdatePackageLimit; verify_minisign checks the package bytes against the minisign signature and
 * key; read_update_package pulls exactly the two programs out of the in-memory zip;
 * install_update_package writes them beside their targets and renames them into place. Both
 * fetches use updater_redirects, so every hop must stay on https. The functions share no state,
 * and the code itself enforces no calling order.
 */
#include "shell/updater.h"

#include "shell/http.h"
#include "shell/http_fetch.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tw::shell {

namespace fs = std::filesystem;

namespace {

// Standard Base64 with padding; none for anything else.
std::optional<std::string> base64_decode(std::string_view text) {
  // Maps one character of the standard alphabet to its 6-bit value; any other character, including
  // URL-safe '-' and '_', gives -1 and fails the decode.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ')) text.remove_prefix(1);
  // After trimming, the input must be whole 4-character groups: "QUJD" decodes to "ABC", while a
  // 5-character text is refused.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        // '=' may appear only in the final group and only at positions 2 or 3, so a group carries
        // at most two pad characters.
        if (i + 4 != text.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++pad;
      } else {
        // Once padding has begun, no data character may follow, so "QU=I" is refused.
        if (pad > 0) return std::nullopt;
        v[k] = value(c);
        if (v[k] < 0) return std::nullopt;
      }
    }
    // Packs four 6-bit values into 24 bits; "QUI=" gives 16, 20, 8 and 0, so n = 0x414200, and
    // with one pad only 'A' (0x41) and 'B' (0x42) are emitted.
    std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

// Splits on LF and drops one trailing CR from each line; the views point into `text`, so the
// caller's string must outlive them. "a\n\nb" gives "a", "" and "b", and a final newline adds no
// empty last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// The raw key must have Ed25519's length, otherwise creation fails and the result is false.
// Ed25519 is verified in one shot, which is why no digest is given to EVP_DigestVerifyInit. Both
// objects are freed on every path.
bool ed25519_verify(std::string_view public_key, std::string_view signature, std::string_view message) {
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(public_key.data()),
                                              public_key.size());
  if (!key) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

// Gives the 64 raw digest bytes; verify_minisign uses them as the signed message for prehashed
// "ED" signatures.
std::optional<std::string> blake2b512(std::string_view data) {
  std::string out(64, '\0');
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &n, EVP_blake2b512(),
                 nullptr) != 1 ||
      n != 64)
    return std::nullopt;
  return out;
}

// The failure's text with libcurl's own words after it, so a timeout says so.
std::string described(const FetchFailure& failure) {
  std::string text = failure_text(failure);
  if (auto* e = std::get_if<ClientError>(&failure); e && !e->detail.empty()) text += ": " + e->detail;
  return text;
}

// Any https target, at most 8 redirects: the package is trusted for its signature, not its host.
std::optional<std::string> updater_redirects(std::string_view target, std::span<const std::string> chain) {
  if (chain.size() > 8) return std::string("too many redirects");
  if (!target.starts_with("https://")) return std::string("redirect away from https");
  return std::nullopt;
}

// Reads two ASCII digits starting at `at`, or -1 when they run past the end or are not digits;
// "ab07" read at 2 gives 7.
int two(std::string_view s, std::size_t at) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return -1;
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// O_NOFOLLOW makes open fail on a symlink instead of writing through it, and O_TRUNC overwrites
// whatever an earlier attempt left behind. The creation mode is reduced by the umask, so fchmod
// sets 0755 exactly afterwards. Short writes loop and EINTR retries. fsync runs before close so
// the bytes reach the disk before any rename.
std::expected<void, std::string> write_file_synced(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string why = std::strerror(errno);
      ::close(fd);
      return std::unexpected(why);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) {
    std::string why = std::strerror(errno);
    ::close(fd);
    return std::unexpected(why);
  }
  // A failed close is reported as well, so an error the filesystem reports only at close still
  // fails the write.
  if (::close(fd) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

}  // namespace

// Needs at least 20 characters, the length of the shortest form "YYYY-MM-DDTHH:MM:SSZ". The output
// is rebuilt from a computed epoch time, so a lowercase 't' or 'z' or a numeric offset always
// comes back in uppercase UTC form.
std::optional<std::string> rfc3339_to_utc(std::string_view t) {
  // YYYY-MM-DD(T|t| )HH:MM:SS[.frac](Z|z|±HH:MM)
  if (t.size() < 20) return std::nullopt;
  int year = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + 4, year);
  if (ec != std::errc() || end != t.data() + 4) return std::nullopt;
  if (t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  int month = two(t, 5), day = two(t, 8), hour = two(t, 11), minute = two(t, 14), second = two(t, 17);
  // Second 60 is accepted as a leap second; it is clamped to 59 when the seconds are summed, so
  // the result stays a valid time.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60)
    return std::nullopt;
  std::size_t at = 19;
  // Fractional seconds must have at least one digit and are then dropped; the output has whole
  // seconds only.
  if (at < t.size() && t[at] == '.') {
    ++at;
    std::size_t digits = 0;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at, ++digits;
    if (digits == 0) return std::nullopt;
  }
  // A zone designator is required; a text that ends right after the seconds is refused.
  if (at >= t.size()) return std::nullopt;
  long offset = 0;
  if (t[at] == 'Z' || t[at] == 'z') {
    if (at + 1 != t.size()) return std::nullopt;
  } else if (t[at] == '+' || t[at] == '-') {
    if (at + 6 != t.size() || t[at + 3] != ':') return std::nullopt;
    int oh = two(t, at + 1), om = two(t, at + 4);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
    // The offset is in seconds east of UTC and is later subtracted: "+02:00" gives 7200, so 01:30
    // local becomes 23:30 UTC on the previous day, and "-05:30" gives -19800.
    offset = (oh * 60L + om) * 60L * (t[at] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  // Days from 1970-01-01 of a civil date.
  auto days_from_civil = [](long y, unsigned m, unsigned d) {
    // Treats January and February as months of the previous year, so each year starts in March and
    // a leap day falls at its end. Tracing the epoch's own date: y becomes 1969, era 4, yoe 369,
    // doy 306, doe 135080, and 4 * 146097 + 135080 = 719468, which the subtraction turns into day
    // 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
  };
  long long seconds = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
                      hour * 3600LL + minute * 60LL + std::min(second, 59) - offset;
  // Times before the epoch are refused, so gmtime_r only ever receives a non-negative time_t.
  if (seconds < 0) return std::nullopt;
  std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(out);
}

std::expected<FoundRelease, std::string> read_release_document(std::string_view body) {
  // The `false` argument turns off exceptions, so malformed JSON comes back as a discarded value
  // instead of throwing.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return std::unexpected(std::string("the release feed is not a JSON object"));
  FoundRelease release;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string())
    return std::unexpected(std::string("the release feed has no version"));
  release.version = version->get<std::string>();
  if (auto notes = doc.find("notes"); notes != doc.end() && notes->is_string()) release.notes = notes->get<std::string>();
  if (auto date = doc.find("pub_date"); date != doc.end() && date->is_string())
    release.date = rfc3339_to_utc(date->get<std::string>());
  const nlohmann::json* entry = nullptr;
  // When "platforms" is an object, this platform's entry is required. When it is absent or not an
  // object, url and signature are read from the document's top level.
  if (auto platforms = doc.find("platforms"); platforms != doc.end() && platforms->is_object()) {
    auto it = platforms->find(std::string(kUpdatePlatform));
    if (it == platforms->end() || !it->is_object())
      return std::unexpected("the release feed has no entry for this platform (" + std::string(kUpdatePlatform) + ")");
    entry = &*it;
  } else {
    entry = &doc;
  }
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string())
    return std::unexpected("the release feed has no package for this platform (" + std::string(kUpdatePlatform) + ")");
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  return release;
}

// With no comparator set, every well-formed release is returned as found.
std::expected<std::optional<FoundRelease>, std::string> updater_check(const UpdaterSettings& settings) {
  CurlList connect_to;
  CurlEasy handle = new_curl_handle(connect_to);
  if (!handle) return std::unexpected(std::string("the updater could not be built"));
  curl_easy_setopt(handle.get(), CURLOPT_USERAGENT, settings.user_agent.c_str());
  // This timeout bounds the whole transfer, not just the connection.
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
  std::string body;
  long status = 0;
  FetchRequest request;
  request.url = settings.endpoint;
  request.headers = {"Accept: application/json"};
  request.redirect = updater_redirects;
  request.on_head = [&](const ResponseHead& head) -> std::optional<std::string> {
    status = head.status;
    // Rejecting a non-2xx status here stops the fetch before any body is read.
    if (head.status < 200 || head.status > 299) return "the release feed answered " + status_text(head.status);
    return std::nullopt;
  };
  request.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    // 4u << 20 is 4 MiB. The check runs before the append, so the body never grows past the cap.
    if (body.size() + chunk.size() > (4u << 20)) return std::string("the release feed is too large");
    body.append(chunk);
    return std::nullopt;
  };
  auto outcome = http_fetch(handle.get(), request);
  if (auto* failure = std::get_if<FetchFailure>(&outcome)) {
    return std::unexpected(described(*failure));
  }
  auto release = read_release_document(body);
  if (!release) return std::unexpected(release.error());
  if (settings.comparator && !settings.comparator(settings.current_version, release->version)) return std::nullopt;
  return std::optional<FoundRelease>(std::move(*release));
}

// Only connection setup is bounded to 30 seconds; no total transfer time is set for the package.
std::expected<std::string, std::string> download_update_package(const std::string& url, const std::string& user_agent,
                                                                const PackageProgress& progress) {
  CurlList connect_to;
  CurlEasy handle = new_curl_handle(connect_to);
  if (!handle) return std::unexpected(std::string("the updater could not be built"));
  curl_easy_setopt(handle.get(), CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  std::string package;
  std::optional<std::uint64_t> total;
  FetchRequest request;
  request.url = url;
  request.headers = {"Accept: application/octet-stream"};
  request.redirect = updater_redirects;
  request.on_head = [&](const ResponseHead& head) -> std::optional<std::string> {
    if (head.status < 200 || head.status > 299) return "Download request failed with status: " + status_text(head.status);
    total = head.content_length;
    // The announced length lets an oversized package be refused before any body arrives. The
    // per-chunk check below still applies when the length is absent or wrong.
    if (total && *total > kUpdatePackageLimit) return std::string("the update package is larger than 64 MiB");
    return std::nullopt;
  };
  request.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    if (package.size() + chunk.size() > kUpdatePackageLimit) return std::string("the update package is larger than 64 MiB");
    package.append(chunk);
    // `total` may be empty when the server sent no length.
    if (progress) progress(package.size(), total);
    return std::nullopt;
  };
  auto outcome = http_fetch(handle.get(), request);
  if (auto* failure = std::get_if<FetchFailure>(&outcome)) {
    return std::unexpected(described(*failure));
  }
  return package;
}

std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature_base64,
                                                 std::string_view pubkey_base64) {
  auto fail = [](std::string why) { return std::unexpected("update signature: " + why); };
  // The decoded text is the key file; its first line that is neither empty nor an untrusted
  // comment holds the Base64 key, and any later lines are ignored.
  auto key_file = base64_decode(pubkey_base64);
  if (!key_file) return fail("the public key is not Base64");
  auto key_lines = lines_of(*key_file);
  std::optional<std::string> key;
  for (auto line : key_lines) {
    if (line.starts_with("untrusted comment:") || line.empty()) continue;
    key = base64_decode(line);
    break;
  }
  // Key layout: 2 algorithm bytes, an 8-byte key id and a 32-byte Ed25519 key, 42 in all.
  if (!key || key->size() != 42 || key->substr(0, 2) != "Ed") return fail("the public key is malformed");

  auto sig_file = base64_decode(signature_base64);
  if (!sig_file) return fail("not Base64");
  auto lines = lines_of(*sig_file);
  // The signature file must have the untrusted comment, the signature, the trusted comment and the
  // global signature on its first four lines, in that order.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    return fail("malformed");
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // Signature layout: 2 algorithm bytes, the 8-byte key id and a 64-byte signature, 74 in all; the
  // global signature is a bare 64 bytes.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return fail("malformed");
  const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail("unknown algorithm");
  // The key ids must match before any cryptography runs, so a signature made with another key gets
  // its own message.
  if (sig->substr(2, 8) != key->substr(2, 8)) return fail("made with another key");
  const std::string_view public_key = std::string_view(*key).substr(10, 32);
  const std::string_view signature = std::string_view(*sig).substr(10, 64);
  bool good = false;
  // "ED" signs the BLAKE2b-512 digest of the data, while "Ed" signs the data itself.
  if (algorithm == "ED") {
    auto digest = blake2b512(data);
    good = digest && ed25519_verify(public_key, signature, *digest);
  } else {
    good = ed25519_verify(public_key, signature, data);
  }
  if (!good) return fail("does not verify");
  // The global signature covers the 64 signature bytes followed by the trusted comment's text
  // after its 17-character "trusted comment: " prefix.
  std::string trusted = std::string(signature) + std::string(lines[2].substr(17));
  if (!ed25519_verify(public_key, *global, trusted)) return fail("the trusted comment does not verify");
  return {};
}

std::expected<UpdatePackage, std::string> read_update_package(std::string_view zip_bytes) {
  auto bad = [](std::string why) { return std::unexpected("update package: " + why); };
  zip_error_t error;
  zip_error_init(&error);
  // A freep of 0 means the source neither copies nor frees `zip_bytes`, so the caller's buffer
  // must outlive the archive.
  zip_source_t* source = zip_source_buffer_create(zip_bytes.data(), zip_bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return bad("cannot be read");
  }
  zip_t* za = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!za) {
    std::string why = zip_error_strerror(&error);
    // The source is freed by hand only here, because zip_open_from_source takes it over only on
    // success; from then on `close` discards the archive on every return.
    zip_source_free(source);
    zip_error_fini(&error);
    return bad("not a zip archive (" + why + ")");
  }
  zip_error_fini(&error);
  struct Close {
    zip_t* za;
    ~Close() { zip_discard(za); }
  } close{za};
  UpdatePackage package;
  bool have_host = false, have_sidecar = false;
  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    std::string name = raw ? raw : "";
    // Names are compared as raw bytes. Any other entry, including a directory, fails the whole
    // package.
    std::string* into = name == "tidewarden-desktop" ? &package.host : name == "tidewarden" ? &package.sidecar : nullptr;
    bool* seen = name == "tidewarden-desktop" ? &have_host : &have_sidecar;
    if (!into) return bad("unexpected entry " + name);
    if (*seen) return bad("entry " + name + " appears twice");
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(za, index, 0, &opsys, &attributes);
    // The file-type check applies only to entries made on Unix, and mode 0 (no type recorded) is
    // let through.
    if (opsys == ZIP_OPSYS_UNIX) {
      mode_t mode = static_cast<mode_t>(attributes >> 16);
      if (mode != 0 && !S_ISREG(mode)) return bad("entry " + name + " is not a regular file");
    }
    zip_stat_t st;
    // The size must be known and within the limit before the entry's buffer is sized.
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kUpdatePackageLimit)
      return bad("entry " + name + " cannot be read");
    zip_file_t* f = zip_fopen_index(za, index, 0);
    if (!f) return bad("entry " + name + " cannot be read");
    into->resize(static_cast<std::size_t>(st.size));
    zip_int64_t got = zip_fread(f, into->data(), st.size);
    char extra;
    // After exactly st.size bytes, a one-byte read must return 0, proving the entry holds no more
    // than its stated size.
    zip_int64_t more = got == static_cast<zip_int64_t>(st.size) ? zip_fread(f, &extra, 1) : -1;
    zip_fclose(f);
    if (got != static_cast<zip_int64_t>(st.size) || more != 0) return bad("entry " + name + " is damaged");
    *seen = true;
  }
  if (!have_host || !have_sidecar) return bad("it must hold tidewarden-desktop and tidewarden");
  return package;
}

std::expected<void, std::string> install_update_package(const UpdatePackage& package, const fs::path& folder) {
  // The process id goes into the temporary names, so two processes installing into the same folder
  // do not share files.
  const std::string tag = "." + std::to_string(::getpid());
  const fs::path host = folder / "tidewarden-desktop";
  const fs::path sidecar = folder / "tidewarden";
  const fs::path new_host = folder / (".tidewarden-desktop.new" + tag);
  const fs::path new_sidecar = folder / (".tidewarden.new" + tag);
  const fs::path old_sidecar = folder / (".tidewarden.old" + tag);
  std::error_code ignored;
  auto discard = [&] {
    fs::remove(new_host, ignored);
    fs::remove(new_sidecar, ignored);
  };
  // Both new files are fully written and synced before anything live is touched; a failure here
  // leaves the installed programs as they were.
  if (auto w = write_file_synced(new_sidecar, package.sidecar); !w) {
    discard();
    return std::unexpected("update install: " + w.error());
  }
  if (auto w = write_file_synced(new_host, package.host); !w) {
    discard();
    return std::unexpected("update install: " + w.error());
  }
  // Keep the old sidecar under another name until the host is in place too.
  fs::remove(old_sidecar, ignored);
  // The hard link keeps the old sidecar reachable for rollback. It fails when no sidecar exists
  // yet, and then no rollback is possible.
  bool kept_old = ::link(sidecar.c_str(), old_sidecar.c_str()) == 0;
  if (::rename(new_sidecar.c_str(), sidecar.c_str()) != 0) {
    std::string why = std::strerror(errno);
    discard();
    if (kept_old) fs::remove(old_sidecar, ignored);
    return std::unexpected("update install: " + why);
  }
  if (::rename(new_host.c_str(), host.c_str()) != 0) {
    std::string why = std::strerror(errno);
    // Renaming the kept link back restores the old sidecar over the new one in a single step; the
    // old host was never replaced.
    if (kept_old) ::rename(old_sidecar.c_str(), sidecar.c_str());
    discard();
    return std::unexpected("update install: " + why);
  }
  if (kept_old) fs::remove(old_sidecar, ignored);
  // Syncing the folder makes the renames durable; failures here are ignored and do not fail the
  // install.
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace tw::shell
