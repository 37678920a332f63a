// The compiled-in tools manifest. The ffmpeg digest for this program's own target must be the
// SHA-256 of that exact release asset; until it has been taken from the asset itself it holds
// a value no download can match, so an install ends in a checksum mismatch instead of
// trusting unverified bytes.
#include "tools/manifest.h"

namespace tw {

namespace {

// A raw string holding the whole manifest as JSON, so its text must never contain the closing
// sequence )json" or the literal would end early. Under ffmpeg, each key of targets is a build
// target naming a list of downloads, each with its url, sha256 digest, byte size, archive kind and
// the files to take from it. The kind is always zip or tar.xz, the two that extract_archive
// unpacks. Each file's from is a relative path inside the unpacked archive, and its to is a bare
// name with no folder.
constexpr std::string_view kDocument = R"json({
  "generated": "2026-10-10",
  "ffmpeg": {
    "version": "9.0.2",
    "license": "GPL-3.0-or-later (ffmpeg built with GPL components)",
    "licenseUrl": "https://ffmpeg.org/legal.html",
    "sources": {
      "macos": "https://ffmpeg.martin-riedl.de/",
      "linux": "https://github.com/BtbN/FFmpeg-Builds",
      "windows": "https://github.com/BtbN/FFmpeg-Builds"
    },
    "targets": {
      "aarch64-apple-darwin": [
        {
          "url": "https://ffmpeg.martin-riedl.de/download/macos/arm64/1789931890_9.0.2/ffmpeg.zip",
          "sha256": "c8ed4c4e6978a03c485edbfe4e0a5dc2380f8a30bba5150531b31b094492d924",
          "size": 28395699,
          "kind": "zip",
          "files": [
            {
              "from": "ffmpeg",
              "to": "ffmpeg"
            }
          ]
        },
        {
          "url": "https://ffmpeg.martin-riedl.de/download/macos/arm64/1789931890_9.0.2/ffprobe.zip",
          "sha256": "fcbe839537485eaee7a7a8bc5cbc0f90d53617e80943e8a5b2e31cb851197ea6",
          "size": 28317701,
          "kind": "zip",
          "files": [
            {
              "from": "ffprobe",
              "to": "ffprobe"
            }
          ]
        }
      ],
      "x86_64-apple-darwin": [
        {
          "url": "https://ffmpeg.martin-riedl.de/download/macos/amd64/1789931006_9.0.2/ffmpeg.zip",
          "sha256": "7c6b4125b191cbf773832dc51f424cf2b6bb7da43007d1e066f95909e47cacd4",
          "size": 33816391,
          "kind": "zip",
          "files": [
            {
              "from": "ffmpeg",
              "to": "ffmpeg"
            }
          ]
        },
        {
          "url": "https://ffmpeg.martin-riedl.de/download/macos/amd64/1789931006_9.0.2/ffprobe.zip",
          "sha256": "2322438ed2f6319a691291b247d09c69dcaa3a982460d1f269a7e1af335cfdfd",
          "size": 33719233,
          "kind": "zip",
          "files": [
            {
              "from": "ffprobe",
              "to": "ffprobe"
            }
          ]
        }
      ],
      "x86_64-unknown-linux-gnu": [
        {
          "url": "https://github.com/BtbN/FFmpeg-Builds/releases/download/autobuild-2026-10-10-13-04/ffmpeg-n9.0.2-25-g67b60c310b-linux64-gpl-9.0.tar.xz",
          "sha256": "7e898ca0a18e8620c0caa9af9a728bc01be006398dd5db5a99d53f14de010a9a",
          "size": 151141436,
          "kind": "tar.xz",
          "files": [
            {
              "from": "ffmpeg-n9.0.2-25-g67b60c310b-linux64-gpl-9.0/bin/ffmpeg",
              "to": "ffmpeg"
            },
            {
              "from": "ffmpeg-n9.0.2-25-g67b60c310b-linux64-gpl-9.0/bin/ffprobe",
              "to": "ffprobe"
            }
          ]
        }
      ],
      "aarch64-unknown-linux-gnu": [
        {
          "url": "https://github.com/BtbN/FFmpeg-Builds/releases/download/autobuild-2026-10-10-13-04/ffmpeg-n9.0.2-25-g67b60c310b-linuxarm64-gpl-9.0.tar.xz",
          "sha256": "8f897563d9a39eb5616ab043f29f9018358d1f8c15d4b0d30df0dba71f3a931f",
          "size": 127540920,
          "kind": "tar.xz",
          "files": [
            {
              "from": "ffmpeg-n9.0.2-25-g67b60c310b-linuxarm64-gpl-9.0/bin/ffmpeg",
              "to": "ffmpeg"
            },
            {
              "from": "ffmpeg-n9.0.2-25-g67b60c310b-linuxarm64-gpl-9.0/bin/ffprobe",
              "to": "ffprobe"
            }
          ]
        }
      ],
      "x86_64-pc-windows-msvc": [
        {
          "url": "https://github.com/BtbN/FFmpeg-Builds/releases/download/autobuild-2026-10-10-13-04/ffmpeg-n9.0.2-25-g67b60c310b-win64-gpl-9.0.zip",
          "sha256": "1b196e14bd13b76c0d33411f8ef4511f8708a459f682b58ca4c0285a793138cf",
          "size": 193972697,
          "kind": "zip",
          "files": [
            {
              "from": "ffmpeg-n9.0.2-25-g67b60c310b-win64-gpl-9.0/bin/ffmpeg.exe",
              "to": "ffmpeg.exe"
            },
            {
              "from": "ffmpeg-n9.0.2-25-g67b60c310b-win64-gpl-9.0/bin/ffprobe.exe",
              "to": "ffprobe.exe"
            }
          ]
        }
      ]
    }
  },
  "chrome": {
    "endpoint": "https://googlechromelabs.github.io/chrome-for-testing/last-known-good-versions-with-downloads.json",
    "channel": "Stable",
    "platforms": {
      "aarch64-apple-darwin": "mac-arm64",
      "x86_64-apple-darwin": "mac-x64",
      "x86_64-unknown-linux-gnu": "linux64",
      "x86_64-pc-windows-msvc": "win64"
    },
    "macTeamId": "EQHXZ8M8AV",
    "windowsSigner": "Google LLC",
    "license": "Chromium BSD-style license and third-party notices; Google Chrome for Testing terms",
    "licenseUrl": "https://github.com/GoogleChromeLabs/chrome-for-testing#readme"
  }
}
)json";

}  // namespace

// Returns a view of text with static storage, so callers may keep the view for the whole run
// without copying it. The two macOS targets fetch one zip per tool, while the Linux and Windows
// targets take both tools from one archive, reaching into its top folder's bin, with .exe names on
// Windows. The chrome section maps only four targets to platform names: aarch64-unknown-linux-gnu
// has ffmpeg downloads here but no chrome platform.
std::string_view tools_manifest_text() { return kDocument; }

}  // namespace tw
