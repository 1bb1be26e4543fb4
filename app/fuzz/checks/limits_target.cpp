// An entry point that breaks one of the driver's limits on every input, to show that the driver
// stops such an input and fails the run: LIMITS_SPIN spins, otherwise it grows until stopped.
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) {
#ifdef LIMITS_SPIN
  volatile std::uint64_t n = 0;
  while (true) n = n + 1;
#else
  std::vector<char*> held;
  // 2 GiB at most: four times the limit the check sets, never reached when the driver works.
  for (int i = 0; i < 2048; ++i) {
    held.push_back(new char[1 << 20]);
    std::memset(held.back(), 1, 1 << 20);
  }
  for (char* p : held) delete[] p;
#endif
  return 0;
}
