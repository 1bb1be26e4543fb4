// Cost of the credentials file: every load and save derives the file key anew (Argon2id,
// 19 MiB, 2 passes), and each key lookup that misses the credential store loads the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "credentials/credentials_file.hpp"
#include "credentials/file_key.hpp"
#include "credentials/key_store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tindrel::credentials;

struct Dir {
  Dir() {
    std::string tmpl = (fs::temp_directory_path() / "tindrel-bench-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~Dir() { fs::remove_all(path); }
  fs::path path;
};

class NoStore : public SecretStore {
 public:
  std::expected<std::string, std::string> get(std::string_view) override {
    return std::unexpected(std::string("none"));
  }
  std::expected<void, std::string> set(std::string_view, std::string_view) override {
    return std::unexpected(std::string("none"));
  }
  std::expected<void, std::string> remove(std::string_view) override { return std::unexpected(std::string("none")); }
};

void BM_DeriveFileKey(benchmark::State& state) {
  Dir d;
  auto salt = *load_or_create_salt(d.path);
  for (auto _ : state) benchmark::DoNotOptimize(derive_file_key(salt, d.path));
}
BENCHMARK(BM_DeriveFileKey)->Unit(benchmark::kMillisecond);

void BM_SaveStoredCredentials(benchmark::State& state) {
  Dir d;
  const StoredCredentials record{"sk-" + std::string(48, 'o'), "sk-ant-" + std::string(100, 'c')};
  for (auto _ : state) benchmark::DoNotOptimize(save_stored_credentials(d.path, record));
}
BENCHMARK(BM_SaveStoredCredentials)->Unit(benchmark::kMillisecond);

void BM_LoadStoredCredentials(benchmark::State& state) {
  Dir d;
  (void)save_stored_credentials(d.path, {"sk-" + std::string(48, 'o'), "sk-ant-" + std::string(100, 'c')});
  for (auto _ : state) benchmark::DoNotOptimize(load_stored_credentials(d.path));
}
BENCHMARK(BM_LoadStoredCredentials)->Unit(benchmark::kMillisecond);

void BM_LookupFromFile(benchmark::State& state) {
  Dir d;
  NoStore store;
  KeyStore keys({store, [&] { return std::expected<fs::path, std::string>(d.path); },
                 [](const char*) { return std::optional<std::string>(); }});
  (void)keys.save(Provider::Claude, "sk-ant-" + std::string(100, 'c'));
  for (auto _ : state) benchmark::DoNotOptimize(keys.lookup(Provider::Claude));
}
BENCHMARK(BM_LookupFromFile)->Unit(benchmark::kMillisecond);

}  // namespace
