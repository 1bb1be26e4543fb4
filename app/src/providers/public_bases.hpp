#pragma once
// The fixed public addresses the program talks to besides the configured provider bases: the
// Anthropic and OpenAI API bases (key checks, warm-up) and the update service. Each provider's
// folder owns its own address; test builds point them all at a loopback fake; the program
// itself never changes them.
#include <string>

namespace tindrel::providers {

struct PublicBases {
  std::string anthropic_api;   // ends with /v1, no trailing slash
  std::string openai_api;      // ends with /v1, no trailing slash
  std::string update_service;  // no trailing slash
};

PublicBases public_bases();

// For tests only: every later reader sees these addresses.
void point_public_bases_at(PublicBases bases);

}  // namespace tindrel::providers
