// fake_provider_server SCRIPT.json [--record OUT.json]
// Serves the scripted replies on 127.0.0.1, prints "PORT\n" once listening, and runs until its
// standard input closes. The script maps each path to a list of replies:
//   {"/v1/messages": [{"status": 200, "headers": {"x": "y"}, "body": "...",
//                      "piece_size": 7, "gap_ms": 5, "delay_ms": 0,
//                      "disconnect": false, "stall": false}]}
// With --record, every request seen is written to OUT.json when the server ends.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "fake_provider.hpp"

namespace {

fake_provider::Reply reply_from(const nlohmann::json& j) {
  auto piece = j.value("piece_size", std::size_t{0});
  auto gap = fake_provider::milliseconds(j.value("gap_ms", 0));
  auto r = fake_provider::Reply::sse(j.value("body", std::string()), piece, gap);
  r.headers.clear();
  r.status = j.value("status", 200);
  if (j.contains("headers")) {
    for (const auto& [name, value] : j["headers"].items()) r.headers.emplace_back(name, value.get<std::string>());
  }
  r.delay_before_head = fake_provider::milliseconds(j.value("delay_ms", 0));
  r.disconnect = j.value("disconnect", false);
  r.stall = j.value("stall", false);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--record")) {
    std::cerr << "usage: fake_provider_server SCRIPT.json [--record OUT.json]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  auto script = nlohmann::json::parse(text.str(), nullptr, false);
  if (!in || script.is_discarded() || !script.is_object()) {
    std::cerr << "fake_provider_server: cannot read the script " << argv[1] << "\n";
    return 2;
  }
  fake_provider::FakeProvider fake;
  for (const auto& [path, replies] : script.items()) {
    std::vector<fake_provider::Reply> list;
    for (const auto& r : replies) list.push_back(reply_from(r));
    fake.script(path, std::move(list));
  }
  std::cout << fake.port() << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  fake.stop();
  if (argc == 4) {
    auto out = nlohmann::json::array();
    for (const auto& r : fake.requests()) {
      nlohmann::json headers = nlohmann::json::object();
      for (const auto& [name, value] : r.headers) headers[name] = value;
      out.push_back({{"method", r.method}, {"path", r.path}, {"headers", headers}, {"body", r.body}});
    }
    std::ofstream(argv[3]) << out.dump(2) << "\n";
  }
  return 0;
}
