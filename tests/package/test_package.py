"""The installed package as a till uses it: the program started from /opt/lumo7browser/bin/ by a
member of the group lumo7 who is not root, the kiosk X session, and what an upgrade keeps.

Run by tests/package/run_package_tests.sh (which installs the package and makes the user),
inside scripts/netns.sh. Environment: ZENT_PKGTEST_USER (the non-root member of lumo7),
ZENT_PKGTEST_STATE (a folder owned by that user that outlives one run: the home whose
configuration, device identifier and logs an upgrade must keep), ZENT_SOURCE_DIR.
ZENT_BUILD_DIR (the build the package came from: the installer stub, zent-mksetup and the
build's update signing key).
Phases, chosen by the test names: BeforeUpgrade, AfterUpgrade, KioskSession, SelfUpdate,
UpdateTrial.
"""

import grp
import hashlib
import json
import os
import pwd
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402
from harness import APP_URL, HarnessError, wait_for  # noqa: E402
import test_self_update as self_update  # noqa: E402  (restamping versions, finding programs)

INSTALL_BIN = "/opt/lumo7browser/bin"
EXE = os.path.join(INSTALL_BIN, "Lumo7Browser")
SESSION = "/usr/libexec/lumo7browser/lumo7-kiosk-session"
LOG_ROOT = "/var/log/lumo7browser"
LOCK_FOLDER = "/run/lumo7browser/locks"
HELPER = "/usr/libexec/lumo7browser/lumo7-apply-update"
APPLY_FOLDER = "/var/lib/lumo7browser/apply"
PACKAGE_FOLDER = "/var/lib/lumo7browser/Temp/ExeBuf"
MARK = "/var/lib/lumo7browser/highest-installed-version"
TRIAL = "/var/lib/lumo7browser/update-trial"
KEY_FOLDER = "/etc/lumo7browser/update-keys"
STAGED_TREE = "/opt/lumo7browser/.bin.staged"
# The colour the stand-in paints behind its test pages.
PAGE_COLOUR = (0xCC, 0xDD, 0xEE)


def test_user():
    name = os.environ.get("ZENT_PKGTEST_USER", "")
    try:
        return pwd.getpwnam(name)
    except KeyError:
        raise RuntimeError(f"ZENT_PKGTEST_USER does not name a user: {name!r}")


def state_dir():
    path = os.environ.get("ZENT_PKGTEST_STATE", "")
    if not os.path.isdir(path):
        raise RuntimeError(f"ZENT_PKGTEST_STATE is not a folder: {path!r}")
    return path


class InstalledEnvironment(harness.Environment):
    """The installed program in place (no copy), started as the non-root test user with a home
    kept in ZENT_PKGTEST_STATE, so that one run's configuration meets the next."""

    def __init__(self, window_manager=True, start_server=True):
        os.environ["ZENT_BROWSER_BIN"] = EXE
        super().__init__(start_server=start_server, window_manager=window_manager)
        try:
            self.user = test_user()
            self.bin = INSTALL_BIN
            self.exe = EXE
            state = state_dir()
            self.home = os.path.join(state, "home")
            self.config_home = os.path.join(state, "config")
            for d in (self.home, self.config_home):
                os.makedirs(d, exist_ok=True)
            # The user reaches its runtime folder through the test's folder.
            os.chmod(self.tmp, 0o755)
            for d in (self.home, self.config_home, self.runtime):
                os.chown(d, self.user.pw_uid, self.user.pw_gid)
            self.program_env.update(HOME=self.home, XDG_CONFIG_HOME=self.config_home,
                                    USER=self.user.pw_name, LOGNAME=self.user.pw_name)
            # The machine hive the package wrote, not a test's own.
            self.program_env.pop("XDG_CONFIG_DIRS", None)
            # The engine's sandbox needs user namespaces, which this test machine may refuse to
            # a non-root user inside the test namespace.
            self.program_env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _copy_program_folder(src, dst):
        pass  # the installed folder is used as it is

    def start(self, *args, exe=None, extra_env=None):
        """Starts the program (or `exe`) as the test user; setpriv execs, so the pid stays."""
        return super().start("--reuid", str(self.user.pw_uid), "--regid", str(self.user.pw_gid),
                             "--init-groups", "--", exe or self.exe,
                             *args, exe="/usr/bin/setpriv", extra_env=extra_env)

    def close(self):
        # The harness removes its temporary folder; the state folder stays for the next phase.
        super().close()


class InstalledCase(harness.E2ETestCase):
    window_manager = True
    start_server = True

    def setUp(self):
        self.env = InstalledEnvironment(self.window_manager, self.start_server)
        self.addCleanup(self.env.close)
        self.display = self.env.display
        self.server = self.env.server

    def log_lines(self, pattern):
        return [l for l in self.env.log_text().splitlines() if re.search(pattern, l)]

    def as_user(self, *cmd, user=None, timeout=120):
        """Runs a command as the test user (or `user`, a passwd entry) with its groups."""
        u = user or self.env.user
        return subprocess.run(["setpriv", "--reuid", str(u.pw_uid), "--regid", str(u.pw_gid),
                               "--init-groups", "--", *cmd], env=self.env.program_env,
                              capture_output=True, text=True, timeout=timeout)

    def helper(self, *args, code, says=None):
        """Runs the root helper as the member through sudo and checks its exit code and, when
        given, a text of its standard error."""
        res = self.as_user("sudo", "-n", HELPER, *args)
        self.assertEqual(res.returncode, code, f"{res.stdout}{res.stderr}")
        if says:
            self.assertIn(says, res.stderr)
        return res

    def run_program_to_the_page(self):
        """Starts the installed program at the stand-in's page and checks what a person sees:
        the page on a full screen, and the start written to the log under the installed folder."""
        starts_before = len(self.log_lines(r"Browser start: main"))
        app = self.env.start_app("title?t=Installed")
        try:
            wid = app.wait_window(90)
            self.server.wait_report("flag", "true", timeout=120)
        except HarnessError as e:
            self.fail(f"{e}\n{self.describe()}")
        self.assertEqual(app.proc.poll(), None, self.describe())
        # Not root, a member of lumo7.
        with open(f"/proc/{app.pid}/status") as f:
            status = f.read()
        uid = int(re.search(r"^Uid:\s+(\d+)", status, re.M).group(1))
        groups = re.search(r"^Groups:\s*(.*)$", status, re.M).group(1).split()
        self.assertNotEqual(uid, 0)
        self.assertIn(str(grp.getgrnam("lumo7").gr_gid), groups)
        # The run options the package installs: full screen from the start.
        wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in self.display.window_state(app.window() or wid),
                 30, "the installed program's window to be full screen")
        x, y, w, h = self.display.geometry(app.window())
        wait_for(lambda: self.display.pixel(x + w // 2, y + h // 2) == PAGE_COLOUR, 60,
                 "the stand-in's page on the screen")
        # Its log is under the installed folder (a link into /var/log/lumo7browser).
        lines = self.env.wait_log(r"Browser start: main, version \d+\.\d+\.\d+\.\d+",
                                  count=starts_before + 1)
        self.assertTrue(self.env.log_files())
        for path in self.env.log_files():
            self.assertTrue(path.startswith(os.path.join(INSTALL_BIN, "Logs") + "/"), path)
            self.assertTrue(os.path.realpath(path).startswith(LOG_ROOT + "/"), path)
        newest = max(self.env.log_files(), key=os.path.getmtime)
        self.assertEqual(os.stat(newest).st_uid, self.env.user.pw_uid)
        app.stop()
        return lines[-1]


def snapshot(env):
    """What an upgrade must keep: the configuration file's bytes, the device identifier and
    the logs (file and size)."""
    with open(env.config_path, "rb") as f:
        config = hashlib.sha256(f.read()).hexdigest()
    logs = {p: os.path.getsize(p) for p in env.log_files()}
    return {"config": config, "device_id": env.device_id(), "logs": logs}


SNAPSHOT_FILE = "before-upgrade.json"


class BeforeUpgrade(InstalledCase):

    def test_older_package_runs_and_leaves_configuration_identifier_and_logs(self):
        # The technician chose the server; the program adds to the file as it runs.
        self.env.write_config(f"[LumoServer]\nHost={harness.SERVER_HOST}\n")
        os.chown(os.path.dirname(self.env.config_path), self.env.user.pw_uid, self.env.user.pw_gid)
        os.chown(self.env.config_path, self.env.user.pw_uid, self.env.user.pw_gid)
        self.run_program_to_the_page()
        snap = snapshot(self.env)
        self.assertTrue(snap["device_id"])
        self.assertTrue(snap["logs"])
        with open(os.path.join(state_dir(), SNAPSHOT_FILE), "w") as f:
            json.dump(snap, f)


class AfterUpgrade(InstalledCase):

    def test_upgrade_kept_configuration_identifier_and_logs_and_the_new_program_runs(self):
        with open(os.path.join(state_dir(), SNAPSHOT_FILE)) as f:
            before = json.load(f)
        now = snapshot(self.env)
        self.assertEqual(now["config"], before["config"], "Lumo7BrowserCfg.ini changed")
        self.assertEqual(now["device_id"], before["device_id"])
        for path, size in before["logs"].items():
            self.assertIn(path, now["logs"], "a log disappeared in the upgrade")
            self.assertGreaterEqual(now["logs"][path], size)

        # The package recorded the install location; the program's start check finds it right
        # and neither writes nor tries to write the hive, which only root may change.
        registrations = len(self.log_lines(r"Install registration"))
        self.run_program_to_the_page()
        self.assertEqual(self.log_lines(r"Install registration")[registrations:], [])
        self.assertEqual(self.env.device_id(), before["device_id"])
        osid = [harness.header_values(r, "OSID") for r in self.server.requests("/lumo7/title")]
        self.assertIn([before["device_id"]], osid)


class MachineWideLocks(InstalledCase):
    """The folder of machine-wide named locks (the device manager's, the logs'): the group may
    take names there, a local user outside it can neither create nor open one."""
    window_manager = False
    start_server = False

    def test_only_members_may_take_machine_wide_names(self):
        probe = os.path.join(LOCK_FOLDER, "pkgtest-probe.lock")
        take = ["python3", "-c", "import fcntl, os, sys\n"
                "fd = os.open(sys.argv[1], os.O_RDONLY | os.O_CREAT | os.O_NOFOLLOW, 0o666)\n"
                "fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)", probe]
        try:
            member = self.as_user(*take)
            self.assertEqual(member.returncode, 0, member.stderr)
            outsider = self.as_user(*take, user=pwd.getpwnam("nobody"))
            self.assertNotEqual(outsider.returncode, 0)
            self.assertIn("PermissionError", outsider.stderr)
        finally:
            if os.path.lexists(probe):
                os.remove(probe)


# ---------------------------------------------------------------------------------------------
# Self-update of the installed program through the root helper

def prepare_update_case(case):
    """What a case that installs updates through the helper needs: the build's installer tools
    and key, the program's version, a folder the member may copy installers from, an empty
    package folder afterwards, and the build's key trusted by root (the package was built with
    it, and the helper trusts it only from the key folder) for the case's length."""
    case.build = os.environ["ZENT_BUILD_DIR"]
    case.key = os.path.join(case.build, "update-keys", "build-signing.key")
    case.version = self_update.note_version(self_update.read_bytes(EXE))
    os.chmod(case.env.tmp, 0o755)  # the member copies installers from here
    case.addCleanup(SelfUpdate.clear_package_folder, case)
    case.trusted_build_key = os.path.join(KEY_FOLDER, "this-build.pub")
    SelfUpdate.trust_build_key(case, True)
    case.addCleanup(SelfUpdate.trust_build_key, case, False)


def keep_mark(case):
    """Puts the highest installed version back as it was when `case` ends."""
    before = None
    if os.path.exists(MARK):
        with open(MARK) as f:
            before = f.read()

    def restore():
        if before is None:
            if os.path.exists(MARK):
                os.remove(MARK)
        else:
            with open(MARK, "w") as f:
                f.write(before)
    case.addCleanup(restore)


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class SelfUpdate(InstalledCase):
    """The installed program, run by a member, installs a newer signed package through the one
    privileged step; packages the helper must refuse change nothing."""

    def setUp(self):
        if not os.path.exists(HELPER):
            self.skipTest(f"the package holds no {HELPER} (built without lumo7-apply-update)")
        super().setUp()
        prepare_update_case(self)
        self.addCleanup(self.end_restarted_programs)

    def trust_build_key(self, trusted):
        if trusted:
            shutil.copyfile(os.path.join(self.build, "update-keys", "build-signing.pub"),
                            self.trusted_build_key)
            os.chmod(self.trusted_build_key, 0o644)
        elif os.path.exists(self.trusted_build_key):
            os.remove(self.trusted_build_key)

    def end_restarted_programs(self):
        for pid in self_update.program_pids(EXE):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def clear_package_folder(self):
        if os.path.isdir(PACKAGE_FOLDER):
            shutil.rmtree(PACKAGE_FOLDER)

    def installer(self, version, signed=True):
        """An installer of the program stamped `version`, signed with the build's key or not;
        besides the program it brings `version.txt`, written before the program."""
        stage = tempfile.mkdtemp(dir=self.env.tmp)
        self_update.restamp(EXE, os.path.join(stage, "Lumo7Browser"), version)
        with open(os.path.join(stage, "version.txt"), "w") as f:
            f.write(".".join(map(str, version)) + "\n")
        stub = os.path.join(stage, "..", f"stub-{os.path.basename(stage)}")
        self_update.restamp(os.path.join(self.build, "setup", "zent-setup-stub"), stub, version)
        out = stage + ".exe"
        sign = ["--sign", self.key] if signed else []
        subprocess.run([os.path.join(self.build, "setup", "zent-mksetup"), *sign, stub, stage,
                        "Lumo7Browser", out], check=True, timeout=120, capture_output=True)
        os.chmod(out, 0o644)
        return out

    def place(self, installer):
        """The member puts the installer where the update check would have stored it."""
        name = f"DO2_U_{hashlib.md5(self_update.read_bytes(installer)).hexdigest()}.exe"
        self.clear_package_folder()
        for cmd in (["mkdir", "-p", PACKAGE_FOLDER], ["cp", installer, os.path.join(PACKAGE_FOLDER, name)]):
            res = self.as_user(*cmd)
            self.assertEqual(res.returncode, 0, res.stderr)

    def assert_program_is_roots(self):
        st = os.stat(EXE)
        self.assertEqual(st.st_uid, 0)
        self.assertEqual(st.st_mode & 0o022, 0, oct(st.st_mode))

    def test_helper_refuses_unsigned_and_older_packages_and_arguments(self):
        newer = self.version[:3] + (self.version[3] + 1,)
        older = self.version[:3] + (self.version[3] - 1,)
        before = file_digest(EXE)
        cases = [("unsigned newer package", self.installer(newer, signed=False), [], True),
                 ("signed older package", self.installer(older), [], True),
                 ("signed newer package, with an argument", self.installer(newer), ["/DIR=/tmp"], True),
                 ("newer package signed with the build's key, which root has not trusted",
                  self.installer(newer), [], False)]
        for what, installer, args, build_key_trusted in cases:
            with self.subTest(what):
                self.trust_build_key(build_key_trusted)
                self.place(installer)
                res = self.helper(*args, code=1)
                self.assertEqual(file_digest(EXE), before)
                self.assert_program_is_roots()
        self.assertIn("the built-in update key is the build's own and is not trusted here", res.stderr)

    def test_helper_sheds_the_callers_limits_and_two_runs_follow_each_other(self):
        """A member starts the helper twice at once under a one-block file-size limit (the
        package's copy is far larger): one run installs, the other finds nothing to do, and the
        installed tree is the new one, whole and root's."""
        newer = self.version[:3] + (self.version[3] + 1,)
        self.place(self.installer(newer))
        # The soft limit: a hard one only a process with CAP_SYS_RESOURCE may raise again (the
        # helper then refuses with the limit's name, shown by the unit tests).
        script = (f"ulimit -S -f 1; sudo -n {HELPER} & a=$!; sudo -n {HELPER} & b=$!; "
                  "wait $a; ra=$?; wait $b; echo \"$ra $?\"")
        res = self.as_user("sh", "-c", script, timeout=300)
        self.assertEqual(res.stdout.split()[-2:], ["0", "0"],
                         f"{res.stdout}{res.stderr}")
        self.assertIn("nothing to do", res.stderr)
        self.assertEqual(self_update.note_version(self_update.read_bytes(EXE)), newer)
        self.assert_program_is_roots()
        leftovers = [n for n in os.listdir(APPLY_FOLDER) if n.startswith("copy-")]
        self.assertEqual(leftovers, [], "a copy of the package stayed in root's work folder")

    def installed_tree(self):
        """Every entry of the installed tree: kind, owner, mode, and contents' digest or target."""
        tree = {}
        for folder, dirs, files in os.walk(INSTALL_BIN):
            for name in dirs + files:
                path = os.path.join(folder, name)
                st = os.lstat(path)
                what = (st.st_uid, st.st_gid, oct(st.st_mode))
                if stat.S_ISLNK(st.st_mode):
                    what += (os.readlink(path),)
                elif stat.S_ISREG(st.st_mode):
                    what += (file_digest(path),)
                tree[os.path.relpath(path, INSTALL_BIN)] = what
        return tree

    def helper_processes(self):
        """The helper's processes and everything they started (the installer)."""
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
                except OSError:
                    pass
        found = set(self_update.program_pids(HELPER))
        while True:
            more = {pid for pid, parent in parents.items() if parent in found} - found
            if not more:
                return found
            found |= more

    def test_helper_ended_at_any_step_leaves_one_whole_tree_and_the_next_run_finishes(self):
        """The power cut during an update: the helper and the installer it runs, killed with
        SIGKILL as the helper reports each of its steps, leave the installed tree the old one or
        the new one, whole (the new program with the old version.txt is a mix); the next run
        removes what the ended one left and installs."""
        self.end_restarted_programs()
        step = 1
        while True:
            with self.subTest(f"ended at step {step}"):
                current = self_update.note_version(self_update.read_bytes(EXE))
                newer = current[:3] + (current[3] + 1,)
                old_tree = self.installed_tree()
                self.place(self.installer(newer))
                helper = subprocess.Popen(
                    ["setpriv", "--reuid", str(self.env.user.pw_uid), "--regid", str(self.env.user.pw_gid),
                     "--init-groups", "--", "sudo", "-n", HELPER],
                    env=self.env.program_env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                said = []
                for line in helper.stderr:
                    said.append(line)
                    if len(said) == step:
                        for pid in self.helper_processes():
                            try:
                                os.kill(pid, signal.SIGKILL)
                            except OSError:
                                pass
                        break
                said.append(helper.stderr.read())
                helper.wait(120)
                ran_to_the_end = len(said) <= step
                tree = self.installed_tree()
                if tree != old_tree:
                    with open(os.path.join(INSTALL_BIN, "version.txt")) as f:
                        self.assertEqual(f.read(), ".".join(map(str, newer)) + "\n", "".join(said))
                    self.assertEqual(self_update.note_version(self_update.read_bytes(EXE)), newer)
                res = self.as_user("sudo", "-n", HELPER)
                self.assertEqual(res.returncode, 0, f"{res.stdout}{res.stderr}")
                self.assertEqual(self_update.note_version(self_update.read_bytes(EXE)), newer,
                                 f"{res.stdout}{res.stderr}")
                self.assertFalse(os.path.lexists(STAGED_TREE), res.stderr)
                self.assertEqual(os.listdir(APPLY_FOLDER), [])
                self.assert_program_is_roots()
            if ran_to_the_end or step > 20:
                break
            step += 1
        self.assertTrue(ran_to_the_end, "the helper never got to its end")

    def test_package_swapped_while_the_helper_runs_installs_the_signed_one_whole_or_nothing(self):
        """A member exchanges the package for an unsigned one and back, as fast as it can, while
        the helper runs: the helper installs the signed package whole or refuses, never what it
        did not check."""
        self.end_restarted_programs()
        newer = self.version[:3] + (self.version[3] + 1,)
        signed = self.installer(newer)
        unsigned = self.installer(newer[:3] + (newer[3] + 1,), signed=False)
        self.place(signed)
        name = os.listdir(PACKAGE_FOLDER)[0]
        old_tree = self.installed_tree()
        swapper = subprocess.Popen(
            ["setpriv", "--reuid", str(self.env.user.pw_uid), "--regid", str(self.env.user.pw_gid),
             "--init-groups", "--", "sh", "-c",
             f'cd {PACKAGE_FOLDER} && while :; do cp {unsigned} .swap && mv -f .swap {name}; '
             f'cp {signed} .swap && mv -f .swap {name}; done'],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            time.sleep(0.5)
            res = self.as_user("sudo", "-n", HELPER)
        finally:
            os.killpg(swapper.pid, signal.SIGKILL)  # the loop and the copy it may be running
            swapper.wait(30)
        installed = self_update.note_version(self_update.read_bytes(EXE))
        if res.returncode == 0:
            self.assertEqual(installed, newer, res.stderr)
            with open(os.path.join(INSTALL_BIN, "version.txt")) as f:
                self.assertEqual(f.read(), ".".join(map(str, newer)) + "\n")
        else:
            self.assertEqual(res.returncode, 1, res.stderr)
            self.assertEqual(self.installed_tree(), old_tree, res.stderr)
        self.assertFalse(os.path.lexists(STAGED_TREE))
        self.assert_program_is_roots()

    def test_program_run_by_root_leaves_the_groups_package_folder_alone(self):
        """Root starts the installed program while a member has placed a newer signed package
        and a link where the hand-off record goes: root hands nothing off and writes nothing
        through the link; the program shows its page."""
        self.end_restarted_programs()
        newer = self.version[:3] + (self.version[3] + 1,)
        self.place(self.installer(newer))
        victim = os.path.join(self.env.tmp, "victim")
        with open(victim, "w") as f:
            f.write("root's file\n")
        os.chmod(victim, 0o644)
        res = self.as_user("ln", "-s", victim, os.path.join(PACKAGE_FOLDER, "HandOff.ini"))
        self.assertEqual(res.returncode, 0, res.stderr)
        before = (self.installed_tree(), sorted(os.listdir(PACKAGE_FOLDER)))
        home = os.path.join(self.env.tmp, "root-home")
        os.makedirs(home, mode=0o700)
        app = harness.Environment.start(self.env, "-url", APP_URL + "title?t=Root", exe=EXE,
                                        extra_env={"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config")})
        try:
            app.wait_window(90)
            self.server.wait_report("flag", "true", timeout=120)
            self.assertEqual(app.proc.poll(), None, "root's program ended (a hand-off?)")
        finally:
            app.stop()
        with open(victim) as f:
            self.assertEqual(f.read(), "root's file\n")
        self.assertEqual((self.installed_tree(), sorted(os.listdir(PACKAGE_FOLDER))), before)
        for script in ("/run/lumo7browser/UpdateCmd.sh", "/var/lib/lumo7browser/Temp/UpdateCmd.sh",
                       os.path.join(INSTALL_BIN, "UpdateCmd.sh")):
            self.assertFalse(os.path.lexists(script), script)

    def test_member_rolls_back_only_an_update_on_trial_and_it_never_comes_back(self):
        """A member may ask for the kept previous version only while an update is on trial; the
        version left is never installed again, and there is no second rollback."""
        self.end_restarted_programs()
        keep_mark(self)  # the other cases install relative to the program, not the mark
        if os.path.exists(TRIAL):
            os.remove(TRIAL)
        self.helper("roll-back", code=1, says="no update is on trial")

        before = file_digest(EXE)
        newer = self.version[:3] + (self.version[3] + 1,)
        self.place(self.installer(newer))
        self.helper(code=0, says="is on trial")
        self.helper("roll-back", code=0, says="rolled back from " + ".".join(map(str, newer)))
        self.assertEqual(file_digest(EXE), before)
        self.assert_program_is_roots()
        with open(TRIAL) as f:
            self.assertIn("state=rolled-back\n", f.read())

        self.place(self.installer(newer))
        self.helper(code=1, says="the highest version installed before")
        self.helper("roll-back", code=1)
        self.assertEqual(file_digest(EXE), before)

    def test_member_program_installs_a_newer_signed_package_through_the_helper(self):
        newer = self.version[:3] + (self.version[3] + 1,)
        self.place(self.installer(newer))
        run = self.env.start_app()
        try:
            code = run.wait_exit(60)
        except HarnessError as e:
            self.fail(f"{e}\n{self.describe()}")
        self.assertEqual(code, 0, self.describe())
        self.env.wait_log(r"Browser start: main, version " + re.escape(".".join(map(str, newer))), 180)
        self.assertEqual(self_update.note_version(self_update.read_bytes(EXE)), newer)
        self.assert_program_is_roots()
        wait_for(lambda: not os.path.exists("/var/lib/lumo7browser/Temp/UpdateCmd.sh"), 60,
                 "the hand-off script to delete itself")

    def test_set_back_program_refuses_packages_up_to_the_highest_version_installed(self):
        """Root keeps the highest version it installed; once the program was set back by hand, a
        captured package of that version (signed, newer than the program) is refused."""
        # Above what the other cases install, so their order does not matter.
        highest = self.version[:3] + (self.version[3] + 2,)
        self.end_restarted_programs()
        self.place(self.installer(highest))
        self.helper(code=0)
        self.assertEqual(self_update.note_version(self_update.read_bytes(EXE)), highest)
        with open(MARK) as f:
            self.assertEqual(f.read(), ".".join(map(str, highest)) + "\n")
        st = os.lstat(MARK)
        self.assertEqual((st.st_uid, st.st_gid, st.st_mode & 0o7777), (0, 0, 0o644))

        # The administrator puts the previous build back by hand.
        self.end_restarted_programs()
        set_back = EXE + ".set-back"
        self_update.restamp(EXE, set_back, self.version)
        os.replace(set_back, EXE)
        before = file_digest(EXE)
        self.place(self.installer(highest))
        self.helper(code=1, says="the highest version installed before")
        self.assertEqual(file_digest(EXE), before)
        self.assert_program_is_roots()


# ---------------------------------------------------------------------------------------------
# The kiosk session

def fake_browser(folder, script, user):
    """A stand-in for the browser in its own program folder (with a "Logs" the user may write)."""
    bin_dir = os.path.join(folder, "bin")
    os.makedirs(os.path.join(bin_dir, "Logs"))
    os.chown(os.path.join(bin_dir, "Logs"), user.pw_uid, user.pw_gid)
    path = os.path.join(bin_dir, "Lumo7Browser")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script)
    os.chmod(path, 0o755)
    return path


class SessionCase(InstalledCase):
    """The kiosk session started as the test user, with what its cases look at."""
    window_manager = False  # the session brings its own
    start_server = False

    def setUp(self):
        super().setUp()
        marks = os.path.join(self.env.tmp, "marks")
        os.mkdir(marks)
        os.chown(marks, self.env.user.pw_uid, self.env.user.pw_gid)
        self.starts = os.path.join(marks, "starts")  # one line per start of a fake browser
        self.session_log = os.path.join(self.env.home, ".local", "state", "lumo7browser",
                                        "kiosk-session.log")
        if os.path.exists(self.session_log):
            os.remove(self.session_log)

    def start_session(self, browser=None):
        extra = {"LUMO7_KIOSK_BROWSER": browser} if browser else None
        session = self.env.start(exe=SESSION, extra_env=extra)
        self.addCleanup(session.stop)
        return session

    def session_text(self):
        try:
            with open(self.session_log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def browsers(self, session):
        """Pids of the installed program's main processes below the session."""
        return [p for p in harness.descendants(session.pid)
                if harness.is_alive(p) and os.path.realpath(f"/proc/{p}/exe") == EXE]

    def start_count(self):
        try:
            with open(self.starts) as f:
                return len(f.read().split())
        except FileNotFoundError:
            return 0

    def message_windows(self):
        return self.display.search(name="^Lumo7 Kiosk$")

    def answer_message(self):
        """Presses Return (the default button) once the message has the keyboard."""
        wait_for(lambda: self.display.active_window() in self.message_windows(), 30,
                 "the message to have the keyboard")
        self.display.key("Return")

    def wait_full_screen(self, pid):
        # The toolkit may replace its first window, so the window is looked up each time.
        def full():
            return any("_NET_WM_STATE_FULLSCREEN" in self.display.window_state(w)
                       for w in self.display.windows_of([pid]))
        wait_for(full, 90, f"a full-screen window of the browser {pid}")



class KioskSession(SessionCase):

    def test_session_runs_the_browser_full_screen_and_brings_it_back_after_sigkill(self):
        session = self.start_session()
        wait_for(lambda: "window id" in self.display.xprop_root("_NET_SUPPORTING_WM_CHECK"), 30,
                 "the session's window manager")
        first = wait_for(lambda: self.browsers(session), 60, "the browser in the session")[0]
        self.wait_full_screen(first)
        # Only the browser's window is managed: no desktop, no panel.
        self.assertEqual(self.display.client_windows(), self.display.windows_of([first]))

        os.kill(first, signal.SIGKILL)
        killed_at = time.monotonic()
        second = wait_for(lambda: [p for p in self.browsers(session) if p != first], 15,
                          "the browser to be started again")[0]
        back_in = time.monotonic() - killed_at
        self.wait_full_screen(second)
        print(f"browser started again {back_in:.1f} s after SIGKILL", file=sys.stderr)
        self.assertLess(back_in, 10)
        self.assertIn("killed by signal 9", self.session_text())
        self.assertTrue(session.running())

    def test_browser_that_exits_at_once_is_restarted_five_times_then_a_message_shows(self):
        browser = fake_browser(self.env.tmp, f'echo "$$" >> "{self.starts}"\n'
                                             'echo "cannot start: test" >&2\nexit 3\n', self.env.user)
        session = self.start_session(browser)
        wait_for(self.message_windows, 60, "the message on the screen")
        text = self.session_text()
        self.assertIn("restart limit reached: 5 restarts within 60 s", text)
        self.assertEqual(self.start_count(), 6, text)  # the first start and 5 restarts
        # Nothing spins behind the message.
        time.sleep(3)
        self.assertEqual(self.start_count(), 6)
        self.assertTrue(session.running())
        # "Retry" (the default button) gives the browser another round.
        self.answer_message()
        wait_for(lambda: text.count("restart limit") < self.session_text().count("restart limit"),
                 60, "the second round to reach the limit")
        self.assertEqual(self.start_count(), 12)

    def test_update_hand_off_is_awaited_and_the_browser_started_again(self):
        # The first start hands over to an "update script" that removes itself after 3 s: beside
        # the program, or in Temp/ under the installation base when the program folder is root's.
        for where in ('"$(dirname "$0")"', '"$(dirname "$(dirname "$0")")/Temp"'):
            with self.subTest(script_folder=where):
                if os.path.exists(self.starts):
                    os.remove(self.starts)
                folder = tempfile.mkdtemp(dir=self.env.tmp)
                os.chmod(folder, 0o755)
                browser = fake_browser(folder, f"""
starts="{self.starts}"
first=$([ -s "$starts" ] && echo no || echo yes)
echo "$$" >> "$starts"
if [ "$first" = yes ]; then
  mkdir -p {where}
  script={where}/UpdateCmd.sh
  touch "$script"
  setsid sh -c 'sleep 3; rm -f "$1"' _ "$script" </dev/null >/dev/null 2>&1 &
  exit 0
fi
exec sleep 600
""", self.env.user)
                for d in (folder, os.path.dirname(browser)):
                    os.chown(d, self.env.user.pw_uid, self.env.user.pw_gid)
                if os.path.exists(self.session_log):
                    os.remove(self.session_log)
                session = self.start_session(browser)
                wait_for(lambda: "update hand-off finished" in self.session_text(), 30,
                         "the session to wait for the update")
                wait_for(lambda: self.start_count() == 2, 30, "the browser after the update")
                self.assertTrue(session.running())
                self.assertNotIn("session ends", self.session_text())
                session.stop()

    def test_folder_without_group_write_access_is_reported_on_the_screen(self):
        browser = fake_browser(self.env.tmp, f'echo "$$" >> "{self.starts}"\nexec sleep 600\n',
                               self.env.user)
        logs = os.path.join(os.path.dirname(browser), "Logs")
        os.chown(logs, 0, 0)  # root's, not the group's
        self.start_session(browser)
        wait_for(self.message_windows, 60, "the message on the screen")
        self.assertIn(f"no write access for {self.env.user.pw_name} to: {logs}", self.session_text())
        self.assertFalse(os.path.exists(self.starts), "the browser started before the answer")
        self.answer_message()  # "Start anyway"
        wait_for(lambda: os.path.exists(self.starts), 30, "the browser after 'Start anyway'")

    def test_missing_library_is_reported_on_the_screen(self):
        work = os.path.join(self.env.tmp, "lib")
        os.makedirs(work)
        with open(os.path.join(work, "gone.c"), "w") as f:
            f.write("int gone(void) { return 0; }\n")
        with open(os.path.join(work, "main.c"), "w") as f:
            f.write("int gone(void);\nint main(void) { return gone(); }\n")
        subprocess.run(["gcc", "-shared", "-fPIC", "-o", os.path.join(work, "libzentgone.so"),
                        os.path.join(work, "gone.c")], check=True, timeout=60)
        browser = fake_browser(self.env.tmp, "", self.env.user)
        subprocess.run(["gcc", "-o", browser, os.path.join(work, "main.c"), f"-L{work}",
                        "-lzentgone"], check=True, timeout=60)
        os.remove(os.path.join(work, "libzentgone.so"))
        session = self.start_session(browser)
        wait_for(self.message_windows, 60, "the message on the screen")
        self.assertIn("libraries are missing: libzentgone.so => not found", self.session_text())
        self.answer_message()  # "Log out"
        self.assertEqual(session.wait_exit(30), 1)

    def test_no_display_ends_at_once_with_a_clear_message(self):
        for display in ("", ":97"):
            with self.subTest(display=display):
                env = dict(self.env.program_env, DISPLAY=display)
                res = subprocess.run(
                    ["setpriv", "--reuid", str(self.env.user.pw_uid), "--regid",
                     str(self.env.user.pw_gid), "--init-groups", "--", SESSION],
                    env=env, capture_output=True, timeout=30)
                self.assertEqual(res.returncode, 1)
                err = res.stderr.decode(errors="replace")
                if display:
                    self.assertIn("cannot open the display :97", err)
                else:
                    self.assertIn("no display: DISPLAY is not set", err)


if __name__ == "__main__":
    unittest.main()


# ---------------------------------------------------------------------------------------------
# The update trial, as the kiosk session and the root helper run it

class UpdateTrial(SessionCase):
    """An update on trial under the real kiosk session: the session counts each start and tells
    the root helper how it ended; the helper puts the kept version back after three errors."""

    def setUp(self):
        if not os.path.exists(HELPER):
            self.skipTest(f"the package holds no {HELPER} (built without lumo7-apply-update)")
        super().setUp()
        prepare_update_case(self)
        # Above the program and above the highest version installed before (an earlier case
        # set the program back by hand).
        if os.path.exists(MARK):
            with open(MARK) as f:
                self.version = max(self.version, tuple(int(p) for p in f.read().split(".")))
        keep_mark(self)  # the version rolled back from may be offered again by a later case
        self.new_program = os.path.join(self.env.tmp, "new-program")

    def session_settings(self, **values):
        """Sets variables in root's session settings for this case (restored after it)."""
        path = "/etc/default/lumo7browser"
        with open(path) as f:
            before = f.read()

        def restore():
            with open(path, "w") as f:
                f.write(before)
        self.addCleanup(restore)
        with open(path, "a") as f:
            for name, value in values.items():
                f.write(f'{name}="{value}"\n')

    def install_newer(self):
        newer = self.version[:3] + (self.version[3] + 1,)
        SelfUpdate.place(self, SelfUpdate.installer(self, newer))
        self.helper(code=0)
        return newer

    def trial_record(self):
        with open(TRIAL) as f:
            return dict(line.split("=", 1) for line in f.read().splitlines())

    def test_a_new_version_that_shows_the_servers_page_is_committed_after_the_health_time(self):
        """The real program under the session, pointed at the stand-in: its page loads, it says
        so at each report, and the helper commits the trial once the start lasted the health
        time (shortened here)."""
        self.env.start_server()
        self.session_settings(LUMO7_TRIAL_HEALTH_SECONDS=10, LUMO7_TRIAL_REPORT_SECONDS=5,
                              LUMO7_BROWSER_ARGS=f"-url {APP_URL}title?t=Trial")
        newer = self.install_newer()
        installed_at = time.monotonic()
        self.start_session()
        wait_for(lambda: self.trial_record().get("state") == "committed", 240,
                 "the trial to be committed")
        print(f"update committed {time.monotonic() - installed_at:.1f} s after it was installed",
              file=sys.stderr)
        record = self.trial_record()
        self.assertEqual(record["attempts"], "1", record)
        self.assertEqual(record["errors"], "0", record)
        self.assertEqual(self_update.note_version(self_update.read_bytes(EXE)), newer)
        self.assertTrue(os.path.isdir("/opt/lumo7browser/.bin.previous"), "the version before stays kept")

    def cut_power(self, session):
        """The session and everything it started end at once, as when the power goes."""
        for pid in [session.pid] + harness.descendants(session.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        wait_for(lambda: not self_update.program_pids(EXE), 30, "the browser to be gone")

    def link_down(self):
        """The namespace's only link goes down (the display is reached through a socket file)."""
        subprocess.run(["ip", "link", "set", "lo", "down"], check=True, timeout=30)
        self.addCleanup(subprocess.run, ["ip", "link", "set", "lo", "up"], check=True, timeout=30)

    def test_a_new_version_waits_through_outages_spends_no_attempt_and_commits_once_its_page_loads(self):
        """No server, the server answering 500, the link down: the real program says it is
        waiting, no attempt is spent and nothing is rolled back; once the server is back and its
        page loads, the trial commits."""
        self.session_settings(LUMO7_TRIAL_HEALTH_SECONDS=10, LUMO7_TRIAL_REPORT_SECONDS=3)
        newer = self.install_newer()
        outages = [("no server", APP_URL, lambda: None),
                   ("the server answers 500", APP_URL + "status/500", self.env.start_server),
                   ("the link is down", APP_URL, self.link_down)]
        for name, address, begin in outages:
            with self.subTest(outage=name):
                waited = int(self.trial_record().get("waiting-seconds", "0"))
                begin()
                self.session_settings(LUMO7_BROWSER_ARGS=f"-url {address}")
                session = self.start_session()
                wait_for(lambda: int(self.trial_record().get("waiting-seconds", "0")) > waited, 120,
                         "the program to report that it waits for its server")
                record = self.trial_record()
                self.assertEqual((record["state"], record["attempts"], record["errors"]), ("trial", "0", "0"), record)
                self.assertIn("waiting for the server or the network", record["reason"])
                self.assertEqual(self_update.note_version(self_update.read_bytes(EXE)), newer)
                self.cut_power(session)
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True, timeout=30)
        self.session_settings(LUMO7_BROWSER_ARGS=f"-url {APP_URL}title?t=Back")
        self.start_session()
        wait_for(lambda: self.trial_record().get("state") == "committed", 120, "the trial to be committed")
        self.assertEqual(self.trial_record()["errors"], "0")
        self.assertIn("trial-waiting, helper answered 0", self.env.log_text())

    def roll_back_at_every_start(self, script, **settings):
        """The installed update, and a browser (a stand-in script) that fails the same way at
        every start: the session's reports roll the update back after three starts, the
        previous version is not put on trial, and nothing rolls back again."""
        if settings:
            self.session_settings(**settings)
        before = file_digest(EXE)
        newer = self.install_newer()
        self.assertNotEqual(file_digest(EXE), before)
        installed_at = time.monotonic()
        # The script may tell the new version from the old by this copy of it.
        shutil.copyfile(EXE, self.new_program)
        os.chmod(self.new_program, 0o644)
        failing = fake_browser(os.path.join(self.env.tmp, "failing"),
                               f"echo start >> {self.starts}\n{script}", self.env.user)
        self.start_session(failing)
        wait_for(lambda: self.trial_record().get("errors") != "0", 180, "the first error")
        self.first_error_at = time.monotonic()
        # The trees are exchanged first, then the record says so.
        wait_for(lambda: file_digest(EXE) == before and self.trial_record().get("state") == "rolled-back", 180,
                 "the session's reports to roll the update back")
        print(f"update rolled back {time.monotonic() - installed_at:.1f} s after it was installed, "
              f"{time.monotonic() - self.first_error_at:.1f} s after its first error", file=sys.stderr)
        record = self.trial_record()
        self.assertEqual(record["state"], "rolled-back", record)
        self.assertEqual(record["errors"], "3", record)
        self.assertIn("its version on trial", self.session_text())
        with open("/var/lib/lumo7browser/failed-versions") as f:
            self.assertEqual(f.read().split()[-1], ".".join(map(str, newer)))
        self.assert_program_is_roots()
        return record

    def test_a_new_version_that_exits_with_a_failure_is_rolled_back_and_the_old_one_stays(self):
        record = self.roll_back_at_every_start("exit 1\n")
        self.assertIn("failure code", record["reason"])
        # The stand-in fails the same way as the previous version: the session's restart limit
        # shows its message, and there is nothing more to roll back.
        wait_for(lambda: "restart limit reached" in self.session_text(), 120, "the session's restart limit")
        self.assertEqual(self.trial_record(), record)

    def test_a_new_version_killed_at_every_start_is_rolled_back_and_the_old_page_comes_back(self):
        self.env.start_server()
        page = f"title?t=Old{os.getpid()}"
        self.roll_back_at_every_start(f'cmp -s {EXE} {self.new_program} && kill -9 $$\nexec {EXE} -url {APP_URL}{page}\n')
        self.env.wait_log(r"LoadEnd: 200 " + re.escape(APP_URL + page), 120)
        print(f"the old version's page loaded {time.monotonic() - self.first_error_at:.1f} s after the "
              "new version's first error", file=sys.stderr)

    def test_a_new_version_whose_page_fails_while_the_server_answers_is_rolled_back(self):
        """The real program: its page answers 404 while the server answers; after two reports
        the start counts as an error and ends."""
        self.env.start_server()
        record = self.roll_back_at_every_start(f'exec {EXE} -url {APP_URL}status/404\n', LUMO7_TRIAL_REPORT_SECONDS=3)
        self.assertIn("the page failed while the server answered", record["reason"])
        self.assertIn("Update trial: the page failed while the server answered; this start ends", self.env.log_text())

    def test_a_new_version_that_shows_no_window_is_ended_and_rolled_back(self):
        record = self.roll_back_at_every_start("exec sleep 600\n", LUMO7_TRIAL_WINDOW_SECONDS=3)
        self.assertIn("no window within 3 s", record["reason"])

    def test_power_cuts_after_the_window_are_given_back_and_roll_nothing_back(self):
        """The power goes three times while the new version shows its page: each start is
        given back, no error is counted, and the update stays."""
        self.env.start_server()
        self.session_settings(LUMO7_BROWSER_ARGS=f"-url {APP_URL}title?t=Cut")
        newer = self.install_newer()
        for cut in range(3):
            session = self.start_session()
            # This start counted (the record still shows the start before until then), then its
            # window reported.
            wait_for(lambda: self.trial_record().get("refunds") == str(cut), 120,
                     f"start {cut + 1} to be counted")
            wait_for(lambda: self.trial_record().get("window-shown") == "1", 120,
                     f"the window of start {cut + 1} to be reported")
            self.cut_power(session)
        self.start_session()
        wait_for(lambda: self.trial_record().get("refunds") == "3", 120, "the fourth start to be counted")
        record = self.trial_record()
        self.assertEqual((record["state"], record["attempts"], record["errors"]), ("trial", "1", "0"), record)
        self.assertEqual(self_update.note_version(self_update.read_bytes(EXE)), newer)

    assert_program_is_roots = SelfUpdate.assert_program_is_roots
    clear_package_folder = SelfUpdate.clear_package_folder
