"""A desktop for one screen-reader session: Xvfb, a D-Bus session, the AT-SPI bus,
speech-dispatcher saying into a file, Orca, the built site served on 127.0.0.1 and Chromium
(a real window, its accessibility on), with xdotool typing into it as a student would.

Every process is started here, in its own process group, and ended here: politely first,
then killed after a bounded wait. Nothing outside the session's temporary folder is read or
written (a private HOME, XDG folders and speech-dispatcher configuration)."""

import functools
import http.server
import os
import re
import shutil
import signal
import socketserver
import subprocess
import tempfile
import threading
import time

kStopWaitSeconds = 5
kStartWaitSeconds = 30


class SessionError(Exception):
    pass


class OrcaAlreadyRuns(SessionError):
    """Orca runs for this user already (a screen reader in use): it cannot start a second time."""


def _wait_for(what, predicate, seconds=kStartWaitSeconds, every=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(every)
    raise SessionError("gave up waiting for " + what)


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


# What speech-dispatcher runs for each text it is given: the text appended to a file, a line
# a message. sd_generic puts the text in $DATA, quoted for the shell.
_kSaidModule = """GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {said}"
GenericCmdDependency "printf"
GenericMaxChunkLength 10000
GenericDelimiters ""
AddVoice "en" "MALE1" "plain"
GenericLanguage "en" "english" "utf-8"
"""

_kSpeechdConf = """AddModule "said" "sd_generic" "said.conf"
DefaultModule "said"
DefaultLanguage "en"
AudioOutputMethod "libao"
LogLevel 2
"""

# Orca's own settings: the defaults a student meets, with speech through speech-dispatcher
# and no sounds, and its start-up greeting kept short.
_kOrcaSettings = """{
  "general": {
    "speechServerFactory": "orca.speechdispatcherfactory",
    "speechServerInfo": ["Default Synthesizer", "default"],
    "enableSpeech": true,
    "enableBraille": false,
    "enableBrailleMonitor": false,
    "enableSound": false,
    "enableTutorialMessages": false,
    "firstStart": false
  },
  "keybindings": {},
  "pronunciations": {},
  "profiles": {
    "default": {"profile": ["Default", "default"]}
  }
}
"""


class Session:
    """Use as `with Session(site_dir) as session:`; `session.said()` is what Orca has asked
    speech-dispatcher to say so far, one message a line."""

    def __init__(self, site_dir, keep=None):
        self.site_dir = os.path.abspath(site_dir)
        self.keep = keep  # a folder to copy the logs into at the end
        self.processes = []
        self.server = None
        self.window = None

    # --- Starting and ending -------------------------------------------------------------

    def __enter__(self):
        # Orca runs once for a user: it refuses to start beside another (and --replace would
        # end the user's own).
        if subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                          capture_output=True).returncode == 0:
            raise OrcaAlreadyRuns("Orca already runs for this user")
        self.dir = tempfile.mkdtemp(prefix="fourstroke-orca-")
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for name, process in reversed(self.processes):
            self._stop(process)
        self.processes = []
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
        if self.keep:
            os.makedirs(self.keep, exist_ok=True)
            for name in os.listdir(self.dir):
                if name.endswith((".txt", ".log")):
                    shutil.copy(os.path.join(self.dir, name), os.path.join(self.keep, name))
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def _spawn(self, name, argv, **kwargs):
        log = open(os.path.join(self.dir, name + ".txt"), "ab")
        process = subprocess.Popen(argv, env=kwargs.pop("env", self.env), stdin=subprocess.DEVNULL,
                                   stdout=kwargs.pop("stdout", log), stderr=log,
                                   start_new_session=True, **kwargs)
        log.close()
        self.processes.append((name, process))
        return process

    @staticmethod
    def _stop(process):
        if process.poll() is not None:
            return
        for sig, seconds in ((signal.SIGTERM, kStopWaitSeconds), (signal.SIGKILL, kStopWaitSeconds)):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                return
            try:
                process.wait(seconds)
                # The group's other members (a helper the process started) go with it.
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                return
            except subprocess.TimeoutExpired:
                pass

    def _start(self):
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "run")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700)
        self.said_path = os.path.join(self.dir, "said.txt")
        open(self.said_path, "w").close()
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("DBUS_", "XDG_", "DISPLAY", "WAYLAND", "AT_SPI", "SPEECHD"))}
        env.update({
            "HOME": home, "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "LANG": "C.UTF-8", "GTK_MODULES": "gail:atk-bridge", "ACCESSIBILITY_ENABLED": "1",
            "GNOME_ACCESSIBILITY": "1", "NO_AT_BRIDGE": "0", "GSETTINGS_BACKEND": "memory",
        })
        self.env = env

        # The X server, on the first free display it finds.
        read_end, write_end = os.pipe()
        self._spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise SessionError("Xvfb did not start")
        env["DISPLAY"] = ":" + display

        # The session bus; the AT-SPI bus launcher starts the accessibility bus and its
        # registry on it.
        bus = self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                   "--nopidfile"], stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise SessionError("dbus-daemon did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self._spawn("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        _wait_for("the AT-SPI bus", self._atspi_bus_up)

        # speech-dispatcher with the one output module that writes what it is asked to say.
        conf = os.path.join(self.dir, "speechd")
        os.makedirs(os.path.join(conf, "modules"))
        with open(os.path.join(conf, "speechd.conf"), "w") as out:
            out.write(_kSpeechdConf)
        with open(os.path.join(conf, "modules", "said.conf"), "w") as out:
            out.write(_kSaidModule.format(said=self.said_path))
        socket_path = os.path.join(runtime, "speechd.sock")
        self._spawn("speechd", ["speech-dispatcher", "-s", "-t", "0", "-C", conf, "-S", socket_path,
                                "-c", "unix_socket", "-m", "/usr/lib/speech-dispatcher-modules",
                                "-L", self.dir, "-P", os.path.join(runtime, "speechd.pid")])
        _wait_for("speech-dispatcher", lambda: os.path.exists(socket_path))
        env["SPEECHD_ADDRESS"] = "unix_socket:" + socket_path

        orca_dir = os.path.join(env["XDG_DATA_HOME"], "orca")
        os.makedirs(orca_dir)
        with open(os.path.join(orca_dir, "user-settings.conf"), "w") as out:
            out.write(_kOrcaSettings)
        self._spawn("orca", ["orca", "--debug-file=" + os.path.join(self.dir, "orca-debug.txt")])
        _wait_for("Orca to speak", lambda: self.said().strip(), seconds=60)

        self.server = _Server(("127.0.0.1", 0),
                              functools.partial(_QuietHandler, directory=self.site_dir))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def _atspi_bus_up(self):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.env,
                                capture_output=True, timeout=5)
        return result.returncode == 0

    # --- The browser ---------------------------------------------------------------------

    def open_page(self, address=""):
        argv = [os.environ.get("CHROMIUM", "chromium"), "--force-renderer-accessibility",
                "--user-data-dir=" + os.path.join(self.dir, "chromium-profile"),
                "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                "--disable-features=Translate,MediaRouter", "--password-store=basic",
                "--window-position=0,0", "--window-size=1280,1024", "--autoplay-policy=no-user-gesture-required",
                self.url + address]
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
        self._spawn("chromium", argv)
        self.window = _wait_for("Chromium's window", self._chromium_window, seconds=60)
        self.xdotool("windowfocus", "--sync", self.window)

    def _chromium_window(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "chromium"],
                                env=self.env, capture_output=True, text=True, timeout=5)
        windows = result.stdout.split()
        return windows[-1] if windows else None

    # --- Typing and listening ------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=10,
                       capture_output=True)

    def key(self, *names, delay_ms=120):
        """Presses and lets go of each key in turn (xdotool's names: "1", "F5", "alt+c")."""
        self.xdotool("key", "--delay", str(delay_ms), *names)

    def type(self, text):
        self.xdotool("type", "--delay", "120", text)

    def said(self):
        with open(self.said_path, encoding="utf-8", errors="replace") as said:
            return said.read()

    def mark(self):
        """Where what is said from now on starts."""
        return len(self.said())

    def said_since(self, mark):
        return _plain(self.said()[mark:])

    def wait_said(self, mark, pattern, seconds=15):
        """Waits until what was said since `mark` matches `pattern` (a regular expression,
        case blind, over the messages joined by newlines); returns the text said."""
        regex = re.compile(pattern, re.IGNORECASE | re.DOTALL)
        try:
            return _wait_for(repr(pattern), lambda: regex.search(self.said_since(mark)) and
                             self.said_since(mark), seconds=seconds)
        except SessionError:
            raise SessionError("Orca never said %r; it said:\n%s" % (pattern, self.said_since(mark)))

    def quiet(self, mark, seconds):
        time.sleep(seconds)
        return self.said_since(mark)


def _plain(text):
    """What Orca said with the markup of its speech messages taken out."""
    text = re.sub(r"<[^>]*>", "", text)
    return text.replace("&apos;", "'").replace("&quot;", '"').replace("&lt;", "<") \
               .replace("&gt;", ">").replace("&amp;", "&")
