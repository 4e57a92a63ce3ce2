# Starts the accessibility bus and lumavex on the session bus this runs in,
# prints every accessible of the program as "role|name", presses the button
# named by the second argument through its accessible action, and prints
# the tree again after a separator line.
#   python3 atspi_walk.py LUMAVEX BUTTON
import os
import subprocess
import sys
import time

from atspi_press import find_app, press

bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
time.sleep(0.5)
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
app_process = subprocess.Popen([sys.argv[1]], env=env)


def walk(node, out):
    try:
        out.append(node.getRoleName() + "|" + (node.name or "").replace("\n", " "))
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), out)
    except Exception:  # a node that went away while walking
        pass
    return out


try:
    app = find_app()
    if app is None:
        print("no application")
        sys.exit(1)
    time.sleep(1)
    print("\n".join(walk(app, [])))
    print("----")
    pressed = press(app, sys.argv[2])
    print("pressed" if pressed else "not pressed")
    time.sleep(1)
    print("\n".join(walk(app, [])))
    sys.stdout.flush()
finally:
    app_process.kill()
    # Terminated, the launcher takes its bus daemon down with it.
    bus.terminate()
    bus.wait()
