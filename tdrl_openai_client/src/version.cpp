#include "tdrl_openai_client/version.hpp"
