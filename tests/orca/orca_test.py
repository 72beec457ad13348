#!/usr/bin/python3
"""What a student with Orca hears, from the page's load to a fatal failure: the built site in
Chromium (a real window on Xvfb, its accessibility on), Orca speaking through
speech-dispatcher into a file, and xdotool typing as the student would, with no screen-reader
command at all.

    /usr/bin/python3 tests/orca/orca_test.py [SITE_DIR]     (default build-web/)

Runs as root or not, with no display of its own; installs nothing (scripts/install-deps.sh
test does). Exits 0 when every check holds, 1 with what Orca said when one does not; skipped
(0, and says so) where Orca already runs for the user, since a second one cannot start.
FOURSTROKE_ORCA_LOGS=DIR keeps the session's logs (what was said, Orca's debug log)."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import OrcaAlreadyRuns, Session, SessionError  # noqa: E402

kStrokes = ["INTAKE", "COMPRESSION", "EXPANSION", "EXHAUST"]
kStrokeWord = re.compile(r"\b(INTAKE|COMPRESSION|EXPANSION|EXHAUST)\b")
kMaxAnnouncementsPerSecond = 1.5


class CheckFailed(Exception):
    pass


def check(condition, what, said):
    if not condition:
        raise CheckFailed("%s; Orca said:\n%s" % (what, said))


def in_order(said, *patterns):
    """Whether the patterns are found in `said` one after the other."""
    at = 0
    for pattern in patterns:
        found = re.compile(pattern, re.IGNORECASE).search(said, at)
        if not found:
            return False
        at = found.end()
    return True


def stroke_names(said):
    """The stroke names said, in order, each a stroke's own announcement (a summary of the
    cycle is one entry, "CYCLE")."""
    names = []
    for line in said.splitlines():
        words = kStrokeWord.findall(line)
        if words == kStrokes:
            names.append("CYCLE")
        elif len(words) == 1:
            names.append(words[0])
    return names


def check_strokes(session, seconds, what):
    """Listens to the running engine for `seconds`: every stroke told in order (or the cycle
    told whole with its pace), never faster than the page's limit."""
    mark = session.mark()
    said = session.quiet(mark, seconds)
    names = stroke_names(said)
    check(len(names) >= (1 if "CYCLE" in names else 3), what + ": the strokes are told", said)
    if "CYCLE" in names:
        check(all(name == "CYCLE" for name in names[1:]) and
              re.search(r"cycles? a minute", said, re.IGNORECASE),
              what + ": the cycle told whole, with the cycles a minute", said)
    else:
        for before, after in zip(names, names[1:]):
            check(kStrokes.index(after) == (kStrokes.index(before) + 1) % 4,
                  what + ": %s follows %s, no stroke left out" % (after, before), said)
    check(len(names) <= kMaxAnnouncementsPerSecond * seconds + 1,
          what + ": at most %.1f announcements a second" % kMaxAnnouncementsPerSecond, said)


def answer(session, prompt, text, then):
    """Types an answer at a prompt: Orca confirms it ("BORE? 4") and says what comes next."""
    mark = session.mark()
    session.type(text)
    session.key("Return")
    said = session.wait_said(mark, re.escape(prompt) + r"\s*" + re.escape(text) + ".*" + then)
    check("heading" not in said.lower(), "typing goes to the program, not to Orca", said)


def run(site):
    with Session(site, keep=os.environ.get("FOURSTROKE_ORCA_LOGS")) as session:
        # The load: the focus on the picture, in focus mode; the page says how, then the
        # title, then the menu.
        mark = session.mark()
        session.open_page()
        said = session.wait_said(mark, r"What would you like to do.*2\.\s*End program", seconds=40)
        check(in_order(said, r"Focus mode", r"Alt\+C", r"ENGINE ANIMATION PROGRAM",
                       r"What would you like to do"),
              "focus mode on the picture, then how, the title and the menu", said)

        # The prompts and answers, an Overflow among them.
        mark = session.mark()
        session.key("1")
        said = session.wait_said(mark, r"BORE\?")
        check("heading" not in said.lower(), "1 goes to the program, not to Orca", said)
        answer(session, "BORE?", "4", r"STROKE\?")
        answer(session, "STROKE?", "1E39", r"Overflow.*\?Redo from start.*STROKE\?")
        answer(session, "STROKE?", "4", r"CONNECTING ROD LENGTH\?")
        answer(session, "CONNECTING ROD LENGTH?", "8",
               r"IO:.*EC:.*F5.*Intake Open.*F6.*Intake Closed.*F7.*Exhaust Open.*F8.*Exhaust Closed")

        # The valve-timing screen.
        mark = session.mark()
        session.key("F5")
        session.wait_said(mark, r"IO:\s*10\s*BTDC")

        # The running engine, at the default speed and at the fastest.
        mark = session.mark()
        session.key("space")
        session.wait_said(mark, r"engine runs", seconds=20)
        check_strokes(session, 8, "at the default speed")
        mark = session.mark()
        session.key("F2")
        session.wait_said(mark, r"speed 7 of 11")
        mark = session.mark()
        session.key("F1")
        session.wait_said(mark, r"speed 6 of 11")
        mark = session.mark()
        session.key("F2", "F2", "F2", "F2", "F2", delay_ms=300)
        session.wait_said(mark, r"speed 11 of 11")
        check_strokes(session, 8, "at the fastest speed")
        mark = session.mark()
        session.key("F4")
        session.wait_said(mark, r"IGN:\s*10\s*BTDC")
        mark = session.mark()
        session.key("F5")
        session.wait_said(mark, r"IO:\s*20\s*BTDC")

        # F9: the pause, how to go on, and the run again.
        mark = session.mark()
        session.key("F9")
        session.wait_said(mark, r"paused.*space")
        time.sleep(1.5)
        mark = session.mark()
        said = session.quiet(mark, 2)
        check(not stroke_names(said), "nothing told while paused", said)
        session.key("space")
        session.wait_said(mark, r"runs again")

        # Alt+C to the page's controls and Esc back: the keys reach the program again.
        mark = session.mark()
        session.key("alt+c")
        session.wait_said(mark, r"F1 slower push button.*Browse mode")
        mark = session.mark()
        session.key("Escape")
        session.wait_said(mark, r"The program's screen: the (running engine|engine, paused).*program.*Focus mode")
        time.sleep(1)
        mark = session.mark()
        session.key("F10")
        said = session.wait_said(mark, r"What would you like to do")
        mark = session.mark()
        session.key("1")
        said = session.wait_said(mark, r"BORE\?")
        check("heading" not in said.lower(), "after Alt+C and Esc, 1 goes to the program", said)

        # A fatal failure: the report and the line above it, then the page's own word.
        for prompt, text, then in (("BORE?", "4", r"STROKE\?"),
                                   ("STROKE?", "4", r"CONNECTING ROD LENGTH\?"),
                                   ("CONNECTING ROD LENGTH?", "1.5", r"F8")):
            answer(session, prompt, text, then)
        mark = session.mark()
        session.key("space")
        said = session.wait_said(mark, r"The program stopped", seconds=20)
        check(in_order(said, r"COMPUTING\s+40\s+DEGREES", r"Illegal function call at address 0006:0023",
                       r"The program stopped"),
              "the failure's place and report before the page's status", said)


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "build-web")
    started = time.monotonic()
    try:
        run(site)
    except OrcaAlreadyRuns as reason:
        # A screen reader in use on this machine: the test would have to end it.
        print("orca_test: SKIPPED: %s (the test starts its own)" % reason, file=sys.stderr)
        return 0
    except (CheckFailed, SessionError) as failure:
        print("orca_test: FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("orca_test: passed in %.0f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
