// Field-by-field guidance per seniority level, inserted into the design answer prompts as
// `level_instructions`. Caps are the most list items a field may hold at that level.
#include "prompts/render.hpp"

namespace tindrel::prompts {

namespace {

// Adjacent literals join into one string, so a bullet ends only at its "\n": "no shard or " and
// "partition keys\n" form a single line, and the space before the closing quote keeps the words
// apart. The high_level_diagram line and the closing paragraph are identical in all four texts, so
// a change to either belongs in each of them. Fields without a backstop, such as data_model and
// api_design, are limited by wording alone.
constexpr std::string_view junior_text =
    "Junior (L3): a working system, simply explained.\n"
    "- functional_requirements: core behaviours only, no edge cases (backstop: 3)\n"
    "- non_functional_requirements: only the one or two qualities that shape the design (backstop: 2)\n"
    "- out_of_scope: obvious exclusions (backstop: 2)\n"
    "- capacity_estimation: only a number that directly drives a component choice (backstop: 1)\n"
    "- data_model: core domain entities only, no operational or audit entities; basic fields, no shard or "
    "partition keys\n"
    "- api_design: core functionality only; no pagination, idempotency or versioning\n"
    "- architecture_walkthrough: simple data flow; name the components without deep justification\n"
    "- deep_dives: one shallow dive with the chosen solution and no alternatives (backstop: 1)\n"
    "- reliability_operations: one entry, the most user-visible indicator with a simple mitigation (backstop: 1)\n"
    "- evolution_scaling: the nearest, most obvious inflection point (backstop: 1)\n"
    "- high_level_diagram: 5 to 8 nodes, service boundaries and external actors only, no infrastructure\n"
    "- detailed_diagram: the high-level diagram plus one or two additions from the deep dive\n"
    "\n"
    "The verbosity mode controls density and phrasing. These level instructions control depth and complexity.\n";

// Doubles as the fallback for any level that level_instructions does not recognise, so it has to
// make sense next to an unfamiliar level name. Compared with Junior, each stated backstop rises by
// one or two except evolution_scaling, which stays at 1; deep_dives goes from 1 to 2 and now asks
// for alternatives in at least one dive.
constexpr std::string_view mid_text =
    "Mid (L4): a production-ready system with explicit trade-offs.\n"
    "- functional_requirements: measurable acceptance criteria (backstop: 4)\n"
    "- non_functional_requirements: quantified, each one forcing a component choice (latency, availability, "
    "consistency) (backstop: 4)\n"
    "- out_of_scope: excluded features with brief reasons (backstop: 3)\n"
    "- capacity_estimation: each estimate justifies a design decision (backstop: 2)\n"
    "- data_model: entities that users or external systems touch; fields that drive queries or sharding; no "
    "foreign-key annotations\n"
    "- api_design: critical endpoints on the interesting data paths; mention pagination once; no obvious CRUD\n"
    "- architecture_walkthrough: write path, read path, caching strategy and one reliability pattern; one "
    "decision per bullet\n"
    "- deep_dives: bottlenecks unique to this system; at least one dive with two options and an explicit "
    "trade-off (backstop: 2)\n"
    "- reliability_operations: write durability and the most latency-sensitive read path (backstop: 2)\n"
    "- evolution_scaling: the nearest threshold that would change the architecture (backstop: 1)\n"
    "- high_level_diagram: 5 to 8 nodes, service boundaries and external actors only, no infrastructure\n"
    "- detailed_diagram: add the caches, queues and replicas of the decisions discussed; every added node "
    "traces to the text\n"
    "\n"
    "The verbosity mode controls density and phrasing. These level instructions control depth and complexity.\n";

// Operational machinery is kept out of data_model here but is still wanted in the walkthrough and
// deep-dive text, so the two bullets have to be edited together. Two options are asked of every
// dive, where Mid asks for them in at least one. With a backstop of 3 dives, that makes up to six
// options in an answer.
constexpr std::string_view senior_text =
    "Senior (L5): deep bottleneck ownership; names failure modes before being asked.\n"
    "- functional_requirements: include edge cases and consistency constraints (backstop: 5)\n"
    "- non_functional_requirements: an explicit CAP position and consistency model (backstop: 5)\n"
    "- out_of_scope: each exclusion shows awareness of adjacent concerns (backstop: 4)\n"
    "- capacity_estimation: each estimate linked to a design decision (backstop: 3)\n"
    "- data_model: user-facing entities; operational machinery (outbox, dead-letter queue) stays in the "
    "walkthrough and deep-dive text; show the partition key through field naming\n"
    "- api_design: one endpoint per distinct architectural problem; merge lifecycle stages unless they hit "
    "different services; state idempotency and versioning once\n"
    "- architecture_walkthrough: write path, read path, caching strategy and the CAP trade-off; one decision "
    "per bullet\n"
    "- deep_dives: quantified trade-offs and residual risk, two options per dive (backstop: 3)\n"
    "- reliability_operations: write durability, read latency and asynchronous freshness (backstop: 3)\n"
    "- evolution_scaling: inflection points on different layers, nearest first (backstop: 2)\n"
    "- high_level_diagram: 5 to 8 nodes, service boundaries and external actors only, no infrastructure\n"
    "- detailed_diagram: add sharding, replication and queues for the deep-dive bottlenecks, with failure and "
    "fallback paths; every added node traces to the text\n"
    "\n"
    "The verbosity mode controls density and phrasing. These level instructions control depth and complexity.\n";

// The step up from Senior lies mostly in scope rather than in list length: the backstops for
// functional_requirements, non_functional_requirements and capacity_estimation stay at 5, 5 and 3,
// while out_of_scope, deep_dives, reliability_operations and evolution_scaling each gain one. The
// detailed diagram is tied to the decisions discussed, which keeps the wider distributed view from
// adding nodes that the text never mentions.
constexpr std::string_view staff_text =
    "Staff (L6+): system evolution, cost awareness and organisation-scale design.\n"
    "- functional_requirements: extensibility and platform-level concerns (backstop: 5)\n"
    "- non_functional_requirements: include cost efficiency and compliance (backstop: 5)\n"
    "- out_of_scope: strategic exclusions, each with when it would be added (backstop: 5)\n"
    "- capacity_estimation: cost implications and scaling inflection points (backstop: 3)\n"
    "- data_model: user, tenant and external-system entities; operational machinery stays in the text; "
    "multi-tenancy fields only when required; a leading comment on the schema-evolution strategy\n"
    "- api_design: endpoints whose contract is the design question; internal endpoints only where the "
    "inter-service contract is a bottleneck; state backward compatibility once\n"
    "- architecture_walkthrough: evolution path, Conway's law, build versus buy; one decision per bullet\n"
    "- deep_dives: cost trade-offs, organisational impact and the path to ten times the scale; no generic "
    "solved problems (backstop: 4)\n"
    "- reliability_operations: indicator and objective pairs with blast radius and cross-service cascade "
    "failures (backstop: 4)\n"
    "- evolution_scaling: different layers with cost and organisational implications, nearest first "
    "(backstop: 3)\n"
    "- high_level_diagram: 5 to 8 nodes, service boundaries and external actors only, no infrastructure\n"
    "- detailed_diagram: a distributed view (sharding, replication, queues, several regions) for the "
    "decisions discussed only; every added node traces to the text\n"
    "\n"
    "The verbosity mode controls density and phrasing. These level instructions control depth and complexity.\n";

}  // namespace

// Matching is by exact bytes, so "senior" or "Senior " gets the Mid text. The returned view refers
// to a string literal and stays valid for the whole run; design_prompt_vars copies it into its
// value map. That map also carries the level exactly as the caller gave it, so an unknown level
// "Principal" is rendered under its own name but with Mid guidance.
std::string_view level_instructions(std::string_view level) {
  if (level == "Staff") return staff_text;
  if (level == "Junior") return junior_text;
  if (level == "Senior") return senior_text;
  // Takes "Mid" itself as well as empty and unknown levels, so a level added without a branch
  // above gets this text and raises no error.
  return mid_text;
}

}  // namespace tindrel::prompts
