/*
 * Packs the file and page records into one blob with a perfect-hash map for each. write_table
 * reserves a 24-byte header, appends both maps and the script hashes, and fills in the offsets
 * last, once they are known. append_map searches for a hash key that try_layout can use, then
 * writes displacement pairs and fixed-size entries, followed by the key and value bytes. Offsets
 * are 32 bits wide and count from the start of the blob.
 */
#include "desktop/embedded/table_writer.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>

#include "desktop/embedded/file_table.hpp"
#include "desktop/embedded/siphash.hpp"

namespace tindrel::desktop::embedded {
namespace {

constexpr std::uint32_t kBucketLoad = 4;  // keys per bucket on average

struct Layout {
  SipKey key;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
  // Holds each of 0 to n - 1 exactly once, as there are as many slots as records.
  std::vector<std::uint32_t> slot_of;  // record index -> slot
};

// Hash and displace: buckets of keys, biggest first, each given the first displacement pair
// that puts all its keys on free slots.
std::optional<Layout> try_layout(const std::vector<TableRecord>& records, SipKey key) {
  const auto n = static_cast<std::uint32_t>(records.size());
  // Rounds up but keeps at least one bucket, so the modulo below never divides by zero: 9 records
  // give 3 buckets, none give 1.
  const std::uint32_t buckets = std::max<std::uint32_t>(1, (n + kBucketLoad - 1) / kBucketLoad);
  std::vector<HashParts> parts;
  parts.reserve(n);
  for (const auto& r : records) parts.push_back(hash_parts(key, r.key));
  std::vector<std::vector<std::uint32_t>> members(buckets);
  for (std::uint32_t i = 0; i < n; ++i) members[parts[i].g % buckets].push_back(i);
  std::vector<std::uint32_t> order(buckets);
  std::iota(order.begin(), order.end(), 0u);
  // Big buckets need several free slots at once, so they go while the table is still empty. The
  // stable sort keeps equal sizes in index order, which makes the result repeatable.
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return members[a].size() > members[b].size(); });

  Layout layout{key, std::vector<std::pair<std::uint32_t, std::uint32_t>>(buckets), std::vector<std::uint32_t>(n)};
  std::vector<bool> taken(n);
  std::vector<std::uint32_t> slots;
  for (auto b : order) {
    if (members[b].empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        bool ok = true;
        for (auto i : members[b]) {
          // With f1 = 5, f2 = 4, d1 = 2, d2 = 1 and n = 7 this is (1 + 10 + 4) % 7 = 1.
          std::uint32_t s = displace(parts[i].f1, parts[i].f2, d1, d2) % n;
          // Slots are marked taken only once the whole bucket fits, so a failed pair leaves
          // nothing to undo.
          if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
            ok = false;
            break;
          }
          slots.push_back(s);
        }
        if (!ok) continue;
        for (std::size_t k = 0; k < slots.size(); ++k) {
          taken[slots[k]] = true;
          layout.slot_of[members[b][k]] = slots[k];
        }
        layout.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

// Overwrites bytes that must already exist in the string, in the host's byte order.
void put_u32(std::string& out, std::size_t at, std::uint32_t v) { std::memcpy(out.data() + at, &v, sizeof v); }
void put_u64(std::string& out, std::size_t at, std::uint64_t v) { std::memcpy(out.data() + at, &v, sizeof v); }

std::uint32_t append_bytes(std::string& out, std::string_view bytes) {
  auto at = static_cast<std::uint32_t>(out.size());
  out.append(bytes);
  return at;
}

std::expected<std::uint32_t, std::string> append_map(std::string& out, const std::vector<TableRecord>& records) {
  std::set<std::string_view> seen;
  for (const auto& r : records) {
    // Equal keys hash alike under any hash key and could never get separate slots, so the search
    // below would fail on them.
    if (!seen.insert(r.key).second) return std::unexpected("duplicate path " + r.key);
  }
  std::optional<Layout> layout;
  // A fixed sequence of keys: reproducible output, and a key that fails is simply skipped.
  for (std::uint64_t attempt = 0; attempt < 1000 && !layout; ++attempt) {
    layout = try_layout(records, SipKey{0x9e3779b97f4a7c15ULL * (attempt + 1), 0xc2b2ae3d27d4eb4fULL ^ attempt});
  }
  if (!layout) return std::unexpected(std::string("no perfect hash found for the table"));

  const auto n = static_cast<std::uint32_t>(records.size());
  const auto buckets = static_cast<std::uint32_t>(layout->displacements.size());
  while (out.size() % 8) out.push_back('\0');
  const std::size_t at = out.size();
  // Reserved in full before any key or value is appended behind it: 9 records take 24 + 3 * 8 + 9
  // * 20 = 228 bytes.
  out.resize(at + 24 + std::size_t{buckets} * 8 + std::size_t{n} * 20);
  put_u64(out, at, layout->key.k0);
  put_u64(out, at + 8, layout->key.k1);
  put_u32(out, at + 16, n);
  put_u32(out, at + 20, buckets);
  for (std::uint32_t b = 0; b < buckets; ++b) {
    put_u32(out, at + 24 + b * 8, layout->displacements[b].first);
    put_u32(out, at + 28 + b * 8, layout->displacements[b].second);
  }
  const std::size_t entries = at + 24 + std::size_t{buckets} * 8;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto& r = records[i];
    std::uint32_t key_at = append_bytes(out, r.key);
    std::uint32_t value_at = append_bytes(out, r.value);
    // Entries are stored by slot, while the key and value bytes follow in record order.
    std::size_t e = entries + std::size_t{layout->slot_of[i]} * 20;
    put_u32(out, e, key_at);
    put_u32(out, e + 4, static_cast<std::uint32_t>(r.key.size()));
    put_u32(out, e + 8, value_at);
    put_u32(out, e + 12, static_cast<std::uint32_t>(r.value.size()));
    put_u32(out, e + 16, r.extra);
  }
  return static_cast<std::uint32_t>(at);
}

}  // namespace

std::expected<std::string, std::string> write_table(const TableContents& contents) {
  std::string out(kTableMagic);
  out.resize(24);
  auto files = append_map(out, contents.files);
  if (!files) return std::unexpected(files.error());
  auto pages = append_map(out, contents.pages);
  if (!pages) return std::unexpected(pages.error());
  std::uint32_t hashes = append_bytes(out, contents.file_script_hashes);
  // The 32-bit casts made so far may have wrapped; a total within the limit proves that none did.
  if (out.size() > 0xffffffffULL) return std::unexpected(std::string("the embedded files exceed 4 GiB"));
  put_u32(out, 8, *files);
  put_u32(out, 12, *pages);
  put_u32(out, 16, hashes);
  put_u32(out, 20, static_cast<std::uint32_t>(contents.file_script_hashes.size()));
  return out;
}

}  // namespace tindrel::desktop::embedded
