/*
 * Fetches the latest version as plain text with one GET and replies with the trimmed body. A
 * transport error, a non-success status and a failed body read each end in their own failure
 * message.
 */
#include "app_shell/update_check.hpp"

#include <fmt/format.h>

#include "app_shell/distribution_channel.hpp"
#include "core/http/clients.hpp"
#include "core/unicode_space.hpp"
#include "providers/public_bases.hpp"

namespace tindrel::app_shell {

core::Outcome check_latest_version() {
  // Store copies return here without a network request. An unset channel compares unequal to
  // MicrosoftStore, so it goes on to ask.
  if (DISTRIBUTION_CHANNEL() == DistributionChannel::MicrosoftStore) return core::reply_text("");
  const std::string url = providers::public_bases().update_service + "/api/version/latest";
  auto request = core::http::Request::get(url, std::chrono::seconds(3));
  request.max_redirects = 5;  // as a browser would, within the same time-out
  auto response = core::http::APP_HTTP_CLIENT().send(std::move(request));
  if (!response) return core::fail(fmt::format("Failed to check for updates: {}", response.error().text));
  if (!response->is_success())
    return core::fail(
        fmt::format("Update check returned error status: {}", core::http::status_error_text(response->status(), url)));
  auto body = response->read_all();
  if (!body) return core::fail(fmt::format("Failed to read response: {}", body.error().text));
  // Trimming keeps a closing newline out of the version: a body of "1.2.3\n" is answered as
  // "1.2.3".
  return core::reply_text(core::trim_unicode_space(core::http::utf8_lossy(*body)));
}

}  // namespace tindrel::app_shell
