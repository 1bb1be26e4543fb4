// Fuzz target for the settings.json reader. Besides not crashing, every text that reads must
// read the same from its parsed value, and what is written from it must read back unchanged.
//
// Built with GCC there is no libFuzzer: the driver below mutates the seed files for a number of
// seconds (`fuzz_settings_file SECONDS SEED_FILE...`), under the sanitizers of the build.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "settings/json_form.hpp"

namespace {
// Keeps the failing input beside the run for a regression case.
[[noreturn]] void fail(std::string_view input, const char* what) {
  std::ofstream("fuzz_settings_file.crash", std::ios::binary) << input;
  std::fprintf(stderr, "fuzz_settings_file: %s (input in fuzz_settings_file.crash)\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tindrel::settings;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = decode_settings_text(text);
  if (!read) return 0;
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) fail(text, "read a text that the parser refuses");
  auto from_value = decode_settings_value(parsed);
  if (!from_value || !(*from_value == *read)) fail(text, "the parsed value reads differently");
  auto written = write_pretty(*read);
  auto again = decode_settings_text(written);
  if (!again || !(*again == *read) || write_pretty(*again) != written) fail(text, "the written document does not read back");
  return 0;
}

#ifndef TINDREL_LIBFUZZER
namespace {

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Pieces that steer mutations towards the document's structure.
const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "false", "0", "-1",
                               "1.5", "1e39", "4294967296", "\"help\":\"x\"", "\"theme\":\"x\"",
                               "\"capturePicker\":\"x\"", "{\"process\":null}", "\\u0000", "\xC3\xA9"};

std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 4);
  int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (op(rng)) {
      case 0:
        if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 8);
        break;
      case 1: s.insert(at, kTokens[rng() % std::size(kTokens)]); break;
      case 2:
        if (at < s.size()) s[at] = static_cast<char>(rng());
        break;
      case 3:
        if (!s.empty()) {
          std::size_t from = rng() % s.size();
          s.insert(at, s.substr(from, 1 + rng() % 32));
        }
        break;
      default:
        if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS SEED_FILE...\n", argv[0]);
    return 2;
  }
  const auto budget = std::chrono::seconds(std::atoi(argv[1]));
  std::vector<std::string> seeds;
  for (int i = 2; i < argc; ++i) seeds.push_back(slurp(argv[i]));
  std::mt19937 rng(12345);
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t runs = 0;
  while (std::chrono::steady_clock::now() - start < budget) {
    for (int i = 0; i < 256; ++i, ++runs) {
      auto input = mutate(seeds[rng() % seeds.size()], rng);
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
  }
  std::fprintf(stderr, "fuzz_settings_file: %llu inputs, no failure\n", static_cast<unsigned long long>(runs));
  return 0;
}
#endif
