#!/usr/bin/env python3
"""The coding-answer check must fail wrong answers: small wrong programs for the demo problems,
each a fault a real answer could have."""
import sys
import unittest
from pathlib import Path

import yaml

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_coding_answers as check  # noqa: E402

SOURCE = Path(__file__).resolve().parents[2]

# (problem id, what is wrong, code)
WRONG = [
    ("longest-substring-without-repeating", "window start moves back to a stale repeat", """
class Solution:
    def lengthOfLongestSubstring(self, s):
        last, start, best = {}, 0, 0
        for i, c in enumerate(s):
            if c in last:
                start = last[c] + 1
            last[c] = i
            best = max(best, i - start + 1)
        return best
"""),
    ("merge-intervals", "touching intervals are not merged", """
class Solution:
    def merge(self, intervals):
        out = []
        for s, e in sorted(intervals):
            if out and s < out[-1][1]:
                out[-1][1] = max(out[-1][1], e)
            else:
                out.append([s, e])
        return out
"""),
    ("lru-cache", "get does not refresh the key", """
class LRUCache:
    def __init__(self, capacity):
        self.capacity, self.entries = capacity, {}
    def get(self, key):
        return self.entries.get(key, -1)
    def put(self, key, value):
        self.entries.pop(key, None)
        self.entries[key] = value
        if len(self.entries) > self.capacity:
            del self.entries[next(iter(self.entries))]
"""),
    ("median-of-data-stream", "integer division for an even count", """
class MedianFinder:
    def __init__(self):
        self.seen = []
    def addNum(self, num):
        self.seen.append(num)
    def findMedian(self):
        s, n = sorted(self.seen), len(self.seen)
        return float(s[n // 2]) if n % 2 else float((s[n // 2 - 1] + s[n // 2]) // 2)
"""),
    ("top-k-frequent-elements", "returns the k least frequent", """
from collections import Counter
class Solution:
    def topKFrequent(self, nums, k):
        return [v for v, _ in Counter(nums).most_common()[::-1][:k]]
"""),
    ("course-schedule", "guesses from the number of prerequisites", """
class Solution:
    def canFinish(self, numCourses, prerequisites):
        return len(prerequisites) < 2
"""),
    ("course-schedule", "raises instead of answering", """
class Solution:
    def canFinish(self, numCourses, prerequisites):
        raise RuntimeError("unfinished")
"""),
    ("course-schedule", "not Python", "function canFinish(n, p) { return true; }"),
]

# Only the seeded random cases catch this one: it looks for cycles reachable from course 0 alone,
# and every cycle in the problem's own cases is.
FROM_COURSE_ZERO = """
class Solution:
    def canFinish(self, numCourses, prerequisites):
        unlocks = [[] for _ in range(numCourses)]
        for course, before in prerequisites:
            unlocks[before].append(course)
        state = [0] * numCourses
        def cyclic(c):
            state[c] = 1
            for n in unlocks[c]:
                if state[n] == 1 or (state[n] == 0 and cyclic(n)):
                    return True
            state[c] = 2
            return False
        return not cyclic(0)
"""


class CheckFailsWrongAnswers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        coding = yaml.safe_load((SOURCE / "app/demo_problems.yaml").read_text())["coding"]
        cls.problems = {p["id"]: p for p in coding}

    def test_every_wrong_answer_fails(self):
        for problem, fault, code in WRONG:
            with self.subTest(problem=problem, fault=fault):
                try:
                    faults, _ = check.check_answer(self.problems[problem], code, "wrong.py")
                except ValueError as e:
                    faults = [str(e)]
                self.assertTrue(faults, "the check passed an answer whose " + fault)

    def test_random_cases_catch_what_the_listed_cases_miss(self):
        faults, _ = check.check_answer(self.problems["course-schedule"], FROM_COURSE_ZERO, "wrong.py")
        self.assertTrue(faults)
        self.assertTrue(all(f.startswith("random case") for f in faults), faults[:3])

    def test_a_right_answer_passes(self):
        # The brute force itself, as an answer: the check must not fail a correct program.
        code = "class Solution:\n    def lengthOfLongestSubstring(self, s):\n" \
               "        return max((j - i for i in range(len(s)) for j in range(i + 1, len(s) + 1)\n" \
               "                    if len(set(s[i:j])) == j - i), default=0)\n"
        faults, count = check.check_answer(self.problems["longest-substring-without-repeating"], code, "right.py")
        self.assertEqual(faults, [])
        self.assertGreater(count, check.RANDOM_CASES)


if __name__ == "__main__":
    unittest.main()
