// fake_provider_server SCRIPT.json [--record OUT.json] [--port N] [--tls CERT.pem KEY.pem]
// Serves the scripted replies on 127.0.0.1 (an ephemeral port unless --port; HTTPS with --tls),
// prints "PORT\n" once listening, and runs until its standard input closes. The script maps each
// path to a list of replies:
//   {"/v1/messages": [{"status": 200, "headers": {"x": "y"}, "body": "...",
//                      "piece_size": 7, "gap_ms": 5, "delay_ms": 0,
//                      "disconnect": false, "stall": false}]}
// A reply may give "parts": [{"bytes": "...", "delay_ms": 40}, ...] in place of "body", for a
// stream with its own pauses; a part with "after_ack": true is written only after an "ack" line
// (within "ack_limit_ms" of the reply, 10 s by default, else the connection closes mid-body).
// Lines on standard input drive a running server; each is answered "ok" or "error: WHY":
//   script FILE   replace the scripts of the paths FILE names (their replies start again)
//   dump FILE     write every request recorded so far to FILE
//   clear         forget the requests recorded so far
//   ack           let the next part that waits for it be written
// A HEAD uses the replies of "HEAD /path" (an empty 200 without them), never those of the path.
// With --record, every request seen is written to OUT.json when the server ends.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "fake_provider.hpp"

namespace {

fake_provider::Reply reply_from(const nlohmann::json& j) {
  auto piece = j.value("piece_size", std::size_t{0});
  auto gap = fake_provider::milliseconds(j.value("gap_ms", 0));
  auto r = fake_provider::Reply::sse(j.value("body", std::string()), piece, gap);
  if (j.contains("parts")) {
    r.body.clear();
    for (const auto& p : j["parts"])
      r.body.push_back({p.value("bytes", std::string()), fake_provider::milliseconds(p.value("delay_ms", 0)),
                        p.value("after_ack", false)});
  }
  r.headers.clear();
  r.status = j.value("status", 200);
  if (j.contains("headers")) {
    for (const auto& [name, value] : j["headers"].items()) r.headers.emplace_back(name, value.get<std::string>());
  }
  r.delay_before_head = fake_provider::milliseconds(j.value("delay_ms", 0));
  r.disconnect = j.value("disconnect", false);
  r.stall = j.value("stall", false);
  if (j.contains("ack_limit_ms")) r.ack_limit = fake_provider::milliseconds(j["ack_limit_ms"].get<int>());
  return r;
}

std::optional<nlohmann::json> read_script(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  auto script = nlohmann::json::parse(text.str(), nullptr, false);
  if (!in || script.is_discarded() || !script.is_object()) return std::nullopt;
  return script;
}

void load(fake_provider::FakeProvider& fake, const nlohmann::json& script) {
  for (const auto& [path, replies] : script.items()) {
    std::vector<fake_provider::Reply> list;
    for (const auto& r : replies) list.push_back(reply_from(r));
    fake.script(path, std::move(list));
  }
}

bool write_requests(const fake_provider::FakeProvider& fake, const std::string& file) {
  auto out = nlohmann::json::array();
  for (const auto& r : fake.requests()) {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : r.headers) headers[name] = value;
    out.push_back({{"method", r.method},
                   {"path", r.path},
                   {"headers", headers},
                   {"body", r.body},
                   {"received_us", r.received_us},
                   {"parts_sent_us", r.parts_sent_us}});
  }
  std::ofstream f(file);
  f << out.dump(2) << "\n";
  return static_cast<bool>(f);
}

std::string run_command(fake_provider::FakeProvider& fake, const std::string& line) {
  auto space = line.find(' ');
  std::string verb = line.substr(0, space);
  std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (verb == "script") {
    auto script = read_script(arg);
    if (!script) return "error: cannot read the script " + arg;
    load(fake, *script);
    return "ok";
  }
  if (verb == "dump") return write_requests(fake, arg) ? "ok" : "error: cannot write " + arg;
  if (verb == "clear") {
    fake.clear_requests();
    return "ok";
  }
  if (verb == "ack") {
    fake.acknowledge();
    return "ok";
  }
  return "error: unknown command " + verb;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: fake_provider_server SCRIPT.json [--record OUT.json] [--port N] [--tls CERT KEY]\n";
  if (argc < 2) {
    std::cerr << usage;
    return 2;
  }
  std::string record;
  fake_provider::ServerOptions options;
  for (int i = 2; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--record" && i + 1 < argc) {
      record = argv[++i];
    } else if (flag == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else if (flag == "--tls" && i + 2 < argc) {
      options.cert_file = argv[++i];
      options.key_file = argv[++i];
    } else {
      std::cerr << usage;
      return 2;
    }
  }
  auto script = read_script(argv[1]);
  if (!script) {
    std::cerr << "fake_provider_server: cannot read the script " << argv[1] << "\n";
    return 2;
  }
  std::optional<fake_provider::FakeProvider> fake;
  try {
    fake.emplace(options);
  } catch (const std::runtime_error& e) {
    std::cerr << "fake_provider_server: " << e.what() << "\n";
    return 1;
  }
  load(*fake, *script);
  std::cout << fake->port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty()) std::cout << run_command(*fake, line) << std::endl;
  }
  fake->stop();
  if (!record.empty()) write_requests(*fake, record);
  return 0;
}
