#!/usr/bin/python3
"""Checks what Orca said against what a screen reader test expected.

usage: screen_reader_check.py <expected> <Orca debug file>

Each line of <expected> is a time, then either "heard" and the utterances the following keys
must bring, in order and after those of earlier lines, or "quiet" and a number of seconds
in which nothing may be said. Utterances are compared with their spaces and line breaks
taken as single spaces. No utterance may tell a level as a progress bar does."""
import re
import sys

# An utterance may run over several lines.
SPOKEN = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*?)'\s*(?:voice=\S+)?\{[^}]*\}$",
                    re.M | re.S)


def seconds(hours, minutes, rest):
    return int(hours) * 3600 + int(minutes) * 60 + float(rest)


def speech(log):
    """(time, utterance) of each SPEECH OUTPUT line. Key echo, which follows every key, is
    left out."""
    said = []
    with open(log, encoding="utf-8", errors="replace") as text:
        for found in SPOKEN.finditer(text.read()):
            if not found.group(4).endswith(" "):
                said.append((seconds(*found.group(1, 2, 3)), " ".join(found.group(4).split())))
    return said


def expectations(path):
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            yield seconds(*re.match(r"(\d\d):(\d\d):(\d\d\.\d+)", fields[0]).groups()), fields[1], fields[2:]


def around(said, at):
    return "; ".join(f"'{u}'" for t, u in said if at - 1 <= t <= at + 4) or "nothing"


def main():
    said = speech(sys.argv[2])
    failures = []
    for at, utterance in said:
        if "percent" in utterance or utterance.startswith("Progress bar"):
            failures.append(f"a level was told as a progress bar: '{utterance}'")
    cursor = 0
    for at, kind, words in expectations(sys.argv[1]):
        if kind == "quiet":
            # From when what came before was heard, which a busy machine may delay.
            start = max(at, said[cursor - 1][0]) if cursor > 0 else at
            end = at + float(words[0])
            during = [u for t, u in said if start < t <= end]
            if during:
                failures.append(f"said while left alone for {words[0]} s: {during}")
            continue
        start = cursor
        for phrase in words:
            while cursor < len(said) and (said[cursor][0] < at or said[cursor][1] != phrase):
                cursor += 1
            if cursor == len(said):
                failures.append(f"not heard: '{phrase}' of {words}; heard then: {around(said, at)}")
                cursor = start
                break
            cursor += 1
    if failures:
        print("screen reader test:\n  " + "\n  ".join(failures), file=sys.stderr)
        sys.exit(1)
    print(f"screen reader test: passed, {len(said)} utterances heard")


main()
