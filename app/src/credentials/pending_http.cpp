#include <curl/curl.h>

#include <memory>

#include <fmt/format.h>

#include "credentials/pending_deps.hpp"

namespace tindrel::credentials::deps {
namespace {

size_t append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

std::expected<ProbeResponse, ProbeFailure> send_through_app_client(const ProbeRequest& request) {
  static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_ready ? curl_easy_init() : nullptr,
                                                          &curl_easy_cleanup);
  if (!curl) return std::unexpected(ProbeFailure{ProbeFailure::Kind::Other, "could not create the HTTP client"});
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers)
    headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, &curl_slist_free_all);
  std::string body;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  }
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK && status == 0) {
    std::string text = error[0] ? error : curl_easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT) return std::unexpected(ProbeFailure{ProbeFailure::Kind::TimedOut, text});
    if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST)
      return std::unexpected(ProbeFailure{ProbeFailure::Kind::ConnectFailed, text});
    return std::unexpected(ProbeFailure{ProbeFailure::Kind::Other, text});
  }
  ProbeResponse out;
  out.status = static_cast<int>(status);
  if (rc == CURLE_OK)
    out.body = std::move(body);
  else
    out.body = std::unexpected(std::string(error[0] ? error : curl_easy_strerror(rc)));
  return out;
}

}  // namespace tindrel::credentials::deps
