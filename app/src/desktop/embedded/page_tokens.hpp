#pragma once
// Build-time work on the front end's files: the style token in each page's style elements, the
// hashes of its script texts, and the hash sources of script files.
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::desktop::embedded {

struct PreparedPage {
  std::string html;                        // with the style token in every <style nonce>
  std::vector<std::string> script_hashes;  // one source per <script> element, in page order
};

PreparedPage prepare_page(std::string_view html);

// "'sha256-" + standard Base64 (padded) of the SHA-256 of `bytes` + "'".
std::string sha256_source(std::string_view bytes);

}  // namespace tindrel::desktop::embedded
