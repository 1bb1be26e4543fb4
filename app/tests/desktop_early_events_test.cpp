/*
 * Checks the store that holds events, by name, until somebody listens for them. hold adds a text,
 * first_listener hands over what is held under a name and ends the keeping for it, and close ends
 * the keeping for every name.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/early_events.hpp"

namespace tindrel::desktop {
namespace {

using Texts = std::vector<std::string>;

TEST(EarlyEvents, WhatCameBeforeTheFirstListenerReachesItInOrderOnce) {
  EarlyEvents early;
  early.hold("results", "r1");
  early.hold("conflicts", "c1");
  early.hold("results", "r2");
  EXPECT_EQ(early.first_listener("results"), (Texts{"r1", "r2"}));
  EXPECT_EQ(early.first_listener("results"), Texts{}) << "a second listener gets nothing again";
  // Once the name has had a listener, nothing more is kept for it: its events had their chance.
  early.hold("results", "r3");
  EXPECT_EQ(early.first_listener("results"), Texts{});
  EXPECT_EQ(early.first_listener("conflicts"), Texts{"c1"});
  EXPECT_EQ(early.first_listener("never-sent"), Texts{});
}

TEST(EarlyEvents, TheStartedPageEndsTheKeeping) {
  EarlyEvents early;
  early.hold("conflicts", "c1");
  // Closing also drops what was already held, which is why c1 is gone below.
  early.close();
  early.hold("results", "r1");
  EXPECT_FALSE(early.open());
  EXPECT_EQ(early.first_listener("conflicts"), Texts{});
  EXPECT_EQ(early.first_listener("results"), Texts{});
}

TEST(EarlyEvents, BoundedPerNameAndInNames) {
  EarlyEvents early;
  for (std::size_t i = 0; i < EarlyEvents::kPerName + 2; ++i) early.hold("chunk", std::to_string(i));
  // With kPerName + 2 events numbered from 0, events 0 and 1 are dropped and "2" is in front.
  auto kept = early.first_listener("chunk");
  ASSERT_EQ(kept.size(), EarlyEvents::kPerName);
  EXPECT_EQ(kept.front(), "2") << "the oldest go first";
  EXPECT_EQ(kept.back(), std::to_string(EarlyEvents::kPerName + 1));

  EarlyEvents names;
  // One name too many: here the newcomer is turned away and e0 stays, unlike the limit per name,
  // where the oldest text gives way.
  for (std::size_t i = 0; i < EarlyEvents::kNames + 1; ++i) names.hold(fmt::format("e{}", i), "x");
  EXPECT_EQ(names.first_listener("e0"), Texts{"x"});
  EXPECT_EQ(names.first_listener(fmt::format("e{}", EarlyEvents::kNames)), Texts{});
}

}  // namespace
}  // namespace tindrel::desktop
