"""Every test of a build carries exactly one of the labels that pick a suite's parts (so that
no test drops out of them all, nor is run twice by them), and no label beyond the known ones.

usage: test_labels_test.py <ctest> <build folder>
"""
import json
import subprocess
import sys

PARTS = {"core", "gui", "e2e", "system", "lint", "fuzz"}
# Labels a test may carry besides its part.
EXTRAS = {"wine", "guest"}

ctest, build = sys.argv[1:3]
listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]
wrong = []
for test in tests:
    labels = set()
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            labels = set(prop["value"])
    parts = labels & PARTS
    if len(parts) != 1 or labels - PARTS - EXTRAS:
        wrong.append(f"{test['name']}: {', '.join(sorted(labels)) or 'no label'}")
print(f"{len(tests)} tests")
if not tests:
    sys.exit("no tests listed")
if wrong:
    print("not one of " + ", ".join(sorted(PARTS)) + " (or labels beyond "
          + ", ".join(sorted(EXTRAS)) + "):")
    print("\n".join(wrong))
    sys.exit(1)
