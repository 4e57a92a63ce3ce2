# Presses a push button of the running lumavex through its accessible
# action, on the accessibility bus of the session bus this runs in; prints
# "pressed" or "not pressed".
#   python3 atspi_press.py BUTTON
import sys
import time

import pyatspi


def find_app(wait=20):
    deadline = time.time() + wait
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "lumavex":
                return app
        time.sleep(0.2)
    return None


def press(app, name):
    for button in pyatspi.findAllDescendants(app, lambda n: n.getRoleName() == "push button"
                                             and n.name == name):
        action = button.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click"):
                action.doAction(i)
                return True
        return False
    return False


if __name__ == "__main__":
    found = find_app()
    print("pressed" if found is not None and press(found, sys.argv[1]) else "not pressed")
