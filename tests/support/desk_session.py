"""What the tests that read the shell over the accessibility bus share: folders of their own
for HOME and every XDG folder (no bus of the invoking user's), and a run of a script again
inside a private D-Bus session, with its accessibility bus, on an X server of its own."""
import os
import subprocess
import sys

RUN_ON_XVFB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run-on-xvfb")


def own_folders(folder):
    """The environment with HOME and every XDG folder below folder (made 0700)."""
    env = dict(os.environ)
    for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                      ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                      ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "runtime")):
        env[name] = os.path.join(folder, sub)
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    env["XDG_CONFIG_DIRS"] = env["XDG_CONFIG_HOME"]
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("AT_SPI_BUS_ADDRESS", None)
    return env


def stop(process, seconds=30):
    """Ends a program the test started: SIGTERM, then SIGKILL when it outlasts seconds."""
    process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()


def run_on_bus_and_x(script, arguments, env, timeout=600):
    """Runs python script with arguments on an X server and in a D-Bus session of its own."""
    command = [RUN_ON_XVFB, "dbus-run-session", "--", sys.executable,
               os.path.abspath(script)] + list(arguments)
    return subprocess.run(command, env=env, timeout=timeout).returncode
