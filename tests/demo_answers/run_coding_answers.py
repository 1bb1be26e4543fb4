#!/usr/bin/env python3
"""Runs every coding answer of the built-in demo set and fails when one gives a wrong result.

Each answer listed in public/demo/coding/manifest.json is run against its problem's examples and
test cases in app/demo_problems.yaml, then against a small brute-force reference on seeded random
inputs, so a wrong answer fails here rather than in front of a user.

Usage: run_coding_answers.py [SOURCE_DIR] [--answers DIR]
  SOURCE_DIR  the repository (default: two folders above this script)
  --answers   the folder holding manifest.json and the answer files (default: public/demo/coding)
"""
import argparse
import ast
import copy
import itertools
import json
import random
import sys
from collections import Counter
from pathlib import Path

import yaml

RANDOM_CASES = 300
TOLERANCE = 1e-5


# ---- reading a problem's cases ----------------------------------------------------------------

class _JsonNames(ast.NodeTransformer):
    """Lets inputs written with JSON's true, false and null be read as Python literals."""

    NAMES = {"true": True, "false": False, "null": None}

    def visit_Name(self, node):
        if node.id in self.NAMES:
            return ast.copy_location(ast.Constant(self.NAMES[node.id]), node)
        return node


def parse_input(text):
    """A case's input: either a design-class call sequence, two JSON lines with the method names
    (the class first) and their argument lists, or the arguments of one call, `a = 1, b = [2]`."""
    lines = [line for line in text.strip().splitlines() if line.strip()]
    if len(lines) == 2 and lines[0].lstrip().startswith("["):
        methods, arguments = json.loads(lines[0]), json.loads(lines[1])
        if len(methods) != len(arguments):
            raise ValueError("the call sequence has {} names but {} argument lists".format(len(methods), len(arguments)))
        return ("calls", methods, arguments)
    call = ast.parse("f({})".format(text.strip()), mode="eval").body
    if call.args:
        raise ValueError("arguments must be named: " + text)
    return ("call", {k.arg: ast.literal_eval(_JsonNames().visit(k.value)) for k in call.keywords})


def problem_cases(problem):
    for kind, key in (("example", "output"), ("test case", "expected_output")):
        for i, case in enumerate(problem.get(kind.replace(" ", "_") + "s") or [], 1):
            yield "{} {}".format(kind, i), parse_input(case["input"]), json.loads(case[key])


# ---- running an answer ------------------------------------------------------------------------

def load_answer(code, name):
    try:
        compiled = compile(code, name, "exec")
    except SyntaxError as e:
        raise ValueError("not Python code (this check runs Python answers): {}".format(e)) from None
    namespace = {"__name__": "demo_answer"}
    exec(compiled, namespace)
    return namespace


def run(namespace, case):
    if case[0] == "calls":
        _, methods, arguments = case
        target = namespace[methods[0]](*arguments[0])
        return [None] + [getattr(target, m)(*a) for m, a in zip(methods[1:], arguments[1:])]
    solution = namespace["Solution"]()
    public = [n for n in vars(type(solution)) if not n.startswith("_") and callable(getattr(solution, n))]
    if len(public) != 1:
        raise ValueError("Solution must have one public method, it has {}".format(public))
    return getattr(solution, public[0])(**case[1])


# ---- comparing results ------------------------------------------------------------------------

def same(got, want):
    """Equal in value and kind; floats within the problems' tolerance."""
    if isinstance(want, bool) or want is None:
        return got is want
    if isinstance(want, float):
        return isinstance(got, (int, float)) and not isinstance(got, bool) and abs(got - want) <= TOLERANCE
    if isinstance(want, int):
        return isinstance(got, int) and not isinstance(got, bool) and got == want
    if isinstance(want, list):
        return isinstance(got, list) and len(got) == len(want) and all(same(g, w) for g, w in zip(got, want))
    return type(got) is type(want) and got == want


def same_in_any_order(got, want):
    return isinstance(got, list) and same(sorted(got), sorted(want))


# ---- brute-force references and their random inputs -------------------------------------------

def lru_reference(methods, arguments):
    capacity, entries, out = arguments[0][0], [], [None]  # entries: [key, value], least recent first
    for method, args in zip(methods[1:], arguments[1:]):
        found = next((e for e in entries if e[0] == args[0]), None)
        if found:
            entries.remove(found)
        if method == "get":
            out.append(found[1] if found else -1)
            if found:
                entries.append(found)
        else:
            entries.append([args[0], args[1]])
            if len(entries) > capacity:
                entries.pop(0)
            out.append(None)
    return out


def lru_input(rng):
    methods, arguments = ["LRUCache"], [[rng.randint(1, 4)]]
    for _ in range(rng.randint(1, 30)):
        if rng.random() < 0.5:
            methods.append("get")
            arguments.append([rng.randint(0, 6)])
        else:
            methods.append("put")
            arguments.append([rng.randint(0, 6), rng.randint(0, 9)])
    return ("calls", methods, arguments)


def median_reference(methods, arguments):
    seen, out = [], [None]
    for method, args in zip(methods[1:], arguments[1:]):
        if method == "addNum":
            seen.append(args[0])
            out.append(None)
        else:
            ordered, n = sorted(seen), len(seen)
            out.append(float(ordered[n // 2]) if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2)
    return out


def median_input(rng):
    methods, arguments, added = ["MedianFinder"], [[]], 0
    for _ in range(rng.randint(1, 30)):
        if added and rng.random() < 0.4:
            methods.append("findMedian")
            arguments.append([])
        else:
            methods.append("addNum")
            arguments.append([rng.randint(-6, 6)])
            added += 1
    return ("calls", methods, arguments)


def merge_reference(intervals):
    # Merge any two overlapping (or touching) intervals until none are left.
    pieces = [list(i) for i in intervals]
    merged = True
    while merged:
        merged = False
        for a, b in itertools.combinations(range(len(pieces)), 2):
            if pieces[a][0] <= pieces[b][1] and pieces[b][0] <= pieces[a][1]:
                pieces[a] = [min(pieces[a][0], pieces[b][0]), max(pieces[a][1], pieces[b][1])]
                del pieces[b]
                merged = True
                break
    return sorted(pieces)


def merge_input(rng):
    intervals = []
    for _ in range(rng.randint(1, 8)):
        start = rng.randint(0, 20)
        intervals.append([start, rng.randint(start, min(start + 6, 20))])
    return ("call", {"intervals": intervals})


def top_k_reference(nums, k):
    counts = Counter(nums)
    return sorted(counts, key=lambda value: -counts[value])[:k]


def top_k_input(rng):
    while True:
        nums = [rng.randint(-4, 4) for _ in range(rng.randint(1, 15))]
        ranked = sorted(Counter(nums).values(), reverse=True)
        k = rng.randint(1, len(ranked))
        # The problem promises a unique answer: no tie across the k-th place.
        if k == len(ranked) or ranked[k - 1] > ranked[k]:
            return ("call", {"nums": nums, "k": k})


def course_reference(numCourses, prerequisites):
    # Some order of all courses takes every prerequisite first.
    for order in itertools.permutations(range(numCourses)):
        place = {course: i for i, course in enumerate(order)}
        if all(place[before] < place[course] for course, before in prerequisites):
            return True
    return False


def course_input(rng):
    n = rng.randint(1, 6)
    pairs = [[a, b] for a in range(n) for b in range(n)]
    return ("call", {"numCourses": n, "prerequisites": rng.sample(pairs, rng.randint(0, min(len(pairs), 8)))})


def longest_reference(s):
    return max((j - i for i in range(len(s)) for j in range(i + 1, len(s) + 1) if len(set(s[i:j])) == j - i), default=0)


def longest_input(rng):
    return ("call", {"s": "".join(rng.choice("abc d!") for _ in range(rng.randint(0, 12)))})


class Raised:
    def __init__(self, error):
        self.error = error

    def __repr__(self):
        return "raised {}: {}".format(type(self.error).__name__, self.error)


class Judge:
    def __init__(self, reference=None, random_input=None, compare=same):
        self.reference, self.random_input, self.compare = reference, random_input, compare

    def expected(self, case):
        if case[0] == "calls":
            return self.reference(case[1], case[2])
        return self.reference(**case[1])


JUDGES = {
    "lru-cache": Judge(lru_reference, lru_input),
    "median-of-data-stream": Judge(median_reference, median_input),
    "merge-intervals": Judge(merge_reference, merge_input, same_in_any_order),
    "top-k-frequent-elements": Judge(top_k_reference, top_k_input, same_in_any_order),
    "course-schedule": Judge(course_reference, course_input),
    "longest-substring-without-repeating": Judge(longest_reference, longest_input),
}


# ---- the check --------------------------------------------------------------------------------

def shown(case):
    return json.dumps(case[1:] if case[0] == "calls" else case[1])


def check_answer(problem, code, name):
    """The faults of one answer, and the number of cases it was run on."""
    judge = JUDGES.get(problem["id"], Judge())
    cases = list(problem_cases(problem))
    if judge.reference:
        rng = random.Random(problem["id"])
        for i in range(RANDOM_CASES):
            case = judge.random_input(rng)
            cases.append(("random case {}".format(i + 1), case, judge.expected(copy.deepcopy(case))))
    namespace = load_answer(code, name)
    faults = []
    for label, case, want in cases:
        try:
            got = run(namespace, copy.deepcopy(case))
        except Exception as e:  # a crash is a wrong answer like any other
            got = Raised(e)
        if not judge.compare(got, want):
            faults.append("{} {}: expected {}, got {!r}".format(label, shown(case), json.dumps(want), got))
    return faults, len(cases)


def main():
    args = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    args.add_argument("source_dir", nargs="?", default=str(Path(__file__).resolve().parents[2]))
    args.add_argument("--answers")
    options = args.parse_args()
    source = Path(options.source_dir)
    answers = Path(options.answers) if options.answers else source / "public/demo/coding"

    problems = {p["id"]: p for p in yaml.safe_load((source / "app/demo_problems.yaml").read_text())["coding"]}
    demos = json.loads((answers / "manifest.json").read_text())["demos"]
    failed = 0
    for demo in demos:
        name = demo["file"]
        try:
            faults, count = check_answer(problems[demo["id"]], json.loads((answers / name).read_text())["code"], name)
        except Exception as e:  # an answer that cannot be loaded at all
            faults, count = ["cannot run: {}: {}".format(type(e).__name__, e)], 0
        if faults:
            failed += 1
            print("FAIL {}: {} of {} cases wrong".format(name, len(faults), count))
            for fault in faults[:5]:
                print("  " + fault)
        else:
            print("ok   {}: {} cases".format(name, count))
    if not demos:
        print("no coding answers listed in {}".format(answers / "manifest.json"))
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
