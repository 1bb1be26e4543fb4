#pragma once
// The task steps and default models taken from the shared library: prompt templates and
// builders, the answer schemas, the timed streaming call and the answer records.
#include <memory>

#include "brackenfold/run.hpp"
#include "brackenfold/task.hpp"

namespace tindrel::brackenfold {

std::shared_ptr<const AnswerSteps> library_steps();

// The primary models of the catalogue's coding and system-design defaults.
DefaultModels catalogue_default_models();

}  // namespace tindrel::brackenfold
