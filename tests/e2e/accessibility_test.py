#!/usr/bin/python3
"""Reads the running program through AT-SPI as a screen reader does: the main window's
names, roles, values and states, a Settings button pressed through its action, the settings
window's list of steps, a step pressed through its action, and the key picker. Ends the
program through its Exit menu command. Needs Debian's python3-pyatspi, hence the system
Python."""
import re
import sys
import time

import pyatspi

MAIN = "Tarvex Configuration Utility"
SETTINGS = MAIN + " - Channel 3 Settings"


def fail(message):
    print("accessibility test: " + message, file=sys.stderr)
    sys.exit(1)


def until(what, find, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    fail("no " + what)


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Tarvex":
            return app
    return None


def descendants(node):
    for child in node:
        if child is not None:
            yield child
            yield from descendants(child)


def find(node, role, name):
    for child in descendants(node):
        if child.getRoleName() == role and child.name == name:
            return child
    return None


def meter(node, n):
    """Channel n's meter: a text with a value, beside the label that names the channel."""
    for child in descendants(node):
        if child.getRoleName() == "label" and child.name == f"Channel {n}":
            try:
                child.queryValue()
                return child
            except NotImplementedError:
                pass
    return None


def window(app, name):
    return next((w for w in app if w is not None and w.name == name and w.getState().contains(
        pyatspi.STATE_SHOWING)), None)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def press(node, action_name="Press"):
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    if action_name.lower() not in names:
        fail(f"{node.name} offers {names}, not {action_name}")
    action.doAction(names.index(action_name.lower()))


def check(condition, message):
    if not condition:
        fail(message)


def words_of(level, steps=8):
    """The words for a level over the default 8 steps without keys."""
    step = min(level * steps // 255, steps - 1)
    return f"{level}, step {step + 1} of {steps}: Not Used"


app = until("program on the accessibility bus", program)
main = until("main window", lambda: window(app, MAIN))

for n in range(1, 7):
    button = find(main, "push button", f"Channel {n} settings")
    check(button is not None, f"no button \"Channel {n} settings\"")
    check("focusable" in states(button), f"Channel {n} settings cannot take the focus")
    graph = meter(main, n)
    check(graph is not None, f"no meter \"Channel {n}\"")
    value = graph.queryValue()
    check(value.minimumValue == 0 and value.maximumValue == 255,
          f"Channel {n} ranges {value.minimumValue}..{value.maximumValue}")
    # Read once: the level moves.
    described = until(f"level of Channel {n}", lambda: re.fullmatch(r"(\d+), .*", graph.description))
    check(described.group(0) == words_of(int(described.group(1))),
          f"Channel {n} is described as \"{described.group(0)}\"")
    text = graph.queryText()
    shown = until(f"text of Channel {n}", lambda: re.fullmatch(
        rf"Channel {n}: (\d+), .*", text.getText(0, -1)))
    check(shown.group(0) == f"Channel {n}: " + words_of(int(shown.group(1))),
          f"Channel {n} reads \"{shown.group(0)}\"")
check("checked" in states(find(main, "check box", "Device 1")), "Device 1 is not checked")
check("checked" not in states(find(main, "check box", "Device 2")), "Device 2 is checked")

# The levels move: the value follows them.
first = meter(main, 1).queryValue()
seen = {first.currentValue}
until("moving level", lambda: seen.add(first.currentValue) or len(seen) > 2)

press(find(main, "push button", "Channel 3 settings"))
settings = until("settings window", lambda: window(app, SETTINGS))
steps = find(settings, "list", "Channel 3 steps")
check(steps is not None, "no list \"Channel 3 steps\"")
check(steps.description.startswith("Up and Down choose a step"),
      f"the list is described as \"{steps.description}\"")
items = [child for child in steps if child is not None]
check([item.name for item in items] == [f"Step {k} of 8: Not Used" for k in range(1, 9)],
      f"the steps read {[item.name for item in items]}")
check([item.getRoleName() for item in items] == ["list item"] * 8, "the steps are not list items")
check("selected" in states(items[0]), "the first step is not the current one")
for name in ("OK", "Cancel"):
    check(find(settings, "push button", name) is not None, f"no {name} button")
# Each drop-down list offers its value as its text, and its values as items, the chosen one
# selected.
for name, chosen, values in (("Number of steps", "8", ["2", "4", "8", "16", "32", "Directional"]),
                             ("Hysteresis", "Medium", ["Low", "Medium", "High"])):
    box = find(settings, "combo box", name)
    check(box is not None, f"no list \"{name}\"")
    text = box.queryText()
    check(text.getText(0, -1) == chosen, f"{name} reads \"{text.getText(0, -1)}\"")
    offered = [child for child in box if child is not None]
    check([child.name for child in offered] == values, f"{name} offers {[c.name for c in offered]}")
    check([c.name for c in offered if "selected" in states(c)] == [chosen],
          f"{name} has not \"{chosen}\" selected")

press(items[1])
picker = until("key picker", lambda: window(app, "Select a key"))
check(picker.description == "Channel 3, step 2 of 8", f"the picker says \"{picker.description}\"")
for name in ("A", "Space", "Enter", "Tab", "Esc", "Not Used", "Left Shift", "Right Shift"):
    check(find(picker, "push button", name) is not None, f"the picker has no key \"{name}\"")
ctrl = find(picker, "check box", "Ctrl")
check(ctrl is not None and find(picker, "check box", "Shift") and find(picker, "check box", "Alt"),
      "the picker lacks its modifier boxes")
press(ctrl, "Toggle")
until("Ctrl ticked", lambda: "checked" in states(ctrl))
press(find(picker, "push button", "A"))
until("picker closed", lambda: window(app, "Select a key") is None)
second = until("step 2 with its key",
               lambda: next((c for c in steps if c is not None and c.name == "Step 2 of 8: Ctrl+A"), None))
check("selected" in states(second), "the step given a key is not the current one")

press(find(settings, "push button", "Cancel"))
until("settings window closed", lambda: window(app, SETTINGS) is None)
press(find(main, "menu item", "Exit"))
print("accessibility test: passed")
