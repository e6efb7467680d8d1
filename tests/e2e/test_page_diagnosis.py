"""End-to-end acceptance of the diagnosis panel: when the page cannot be shown, the loading
panel says what is wrong and what to do, and the page comes back by itself once the fault is
mended, while connecting and after the page had been shown.

Each fault is made for real inside the namespace: our veth end down, our address gone, the
gateway's address gone on the far side, no server, the server's port closed or dropping
packets, the server answering 500 or 404. The stand-in runs on the far side (10.77.0.1). Each
case checks the panel's text through the log line the window writes when the diagnosis
changes, saves a screenshot into the output folder (ZENT_E2E_SHOTS, else e2e-output/ beside
the program's build folder) and times the page's return. Run from tests/e2e inside
scripts/netns.sh:
    python3 -m unittest -v test_page_diagnosis
"""

import os
import re
import shutil
import subprocess
import sys
import time

from harness import PEER_HOST, SERVER_PORT, E2ETestCase, wait_for

PAGE = f"http://{PEER_HOST}:{SERVER_PORT}/lumo7/title?t=Back"
# Behind the gateway: a server on another network, held by the far side.
FAR_SERVER = "10.88.0.5"


def output_folder():
    folder = os.environ.get("ZENT_E2E_SHOTS") or os.path.join(
        os.path.dirname(os.path.dirname(os.environ["ZENT_BROWSER_BIN"])), "e2e-output", "page_diagnosis")
    os.makedirs(folder, exist_ok=True)
    return folder


def run(*cmd, peer=False):
    prefix = ["nsenter", f"--net={os.environ['ZENT_PEER_NETNS']}"] if peer else []
    subprocess.run([*prefix, *cmd], check=True, timeout=30, capture_output=True)


class DiagnosisCase(E2ETestCase):
    server_far_side = True
    server_at_start = False

    def diagnosis(self, what, todo, timeout=60):
        """Waits for the panel's diagnosis, as the window logs it."""
        return self.env.wait_log("Diagnosis: " + re.escape(f"{what} — {todo}"), timeout)

    def shot(self, name):
        time.sleep(0.5)  # the panel's text is drawn on the next turn of the window's loop
        path = os.path.join(output_folder(), name + ".png")
        shutil.copy(self.env.screenshot(name + ".png"), path)
        return path

    def page_back_within(self, since, seconds, what):
        """The page loaded (its flag seen by the stand-in) within `seconds` of the mend."""
        mended = time.monotonic()
        self.server.wait_report("flag", "true", since=since, timeout=60)
        took = time.monotonic() - mended
        print(f"{what}: page back {took:.1f} s after the mend", file=sys.stderr)
        self.assertLess(took, seconds, self.describe())

    def start_far_server(self, *args):
        server = self.env.start_server(args)
        self.server = server
        return server


class WhileConnecting(DiagnosisCase):
    """Faults before the first page: one case each, then the mend."""

    def fault_case(self, name, make, mend, what, todo, url=PAGE, server_first=True, server_args=()):
        if server_first:
            self.start_far_server(*server_args)
        make()
        prog = self.env.start("-url", url)
        prog.wait_window()
        self.diagnosis(what, todo)
        self.shot(name)
        self.assertTrue(prog.running())
        if not server_first:
            self.start_far_server(*server_args)
        since = self.server.last_seq()
        mend()
        self.page_back_within(since, 10, name)
        self.assertNotIn("Diagnosis:", self.env.log_text().split("LoadEnd: 200")[-1])

    def test_link_down(self):
        def mend():
            run("ip", "link", "set", "veth0", "up")
            run("ip", "route", "replace", "default", "via", PEER_HOST)
        self.fault_case("link-down", lambda: run("ip", "link", "set", "veth0", "down"), mend,
                        "网线未连接", "请检查网线")

    def test_no_address(self):
        def mend():
            run("ip", "addr", "add", "10.77.0.2/24", "dev", "veth0")
            run("ip", "route", "replace", "default", "via", PEER_HOST)
        self.fault_case("no-address", lambda: run("ip", "addr", "del", "10.77.0.2/24", "dev", "veth0"), mend,
                        "未获得网络地址", "请检查路由器是否开机，或重新插拔网线")

    def test_gateway_gone(self):
        run("ip", "addr", "add", f"{FAR_SERVER}/32", "dev", "lo", peer=True)
        self.fault_case("gateway-gone",
                        lambda: run("ip", "addr", "del", f"{PEER_HOST}/24", "dev", "veth1", peer=True),
                        lambda: run("ip", "addr", "add", f"{PEER_HOST}/24", "dev", "veth1", peer=True),
                        "路由器无响应", "请检查路由器的电源和网线",
                        url=f"http://{FAR_SERVER}:{SERVER_PORT}/lumo7/title?t=Back",
                        server_args=("--address", FAR_SERVER))

    def test_no_server_found(self):
        # No configuration and no address: the search finds nothing until the server starts.
        self.env.start()
        self.diagnosis("未找到服务器", "请确认服务器已开机并在同一网络")
        self.shot("no-server")
        self.start_far_server()
        self.page_back_within(0, 10, "no server")

    def test_port_closed(self):
        self.fault_case("port-closed", lambda: None, lambda: None, "服务器端口未开放", "请启动餐饮服务",
                        server_first=False)

    def test_port_black_holed(self):
        # The far side drops everything it would send us: our connection requests go
        # unanswered, as behind a firewall that drops packets.
        self.fault_case("port-black-holed",
                        lambda: run("ip", "route", "add", "blackhole", "10.77.0.2/32", peer=True),
                        lambda: run("ip", "route", "del", "blackhole", "10.77.0.2/32", peer=True),
                        "服务器端口未开放", "请启动餐饮服务")

    def test_http_500(self):
        def make():
            self.server.configure(app={"status": 500})
        self.fault_case("http-500", make, lambda: self.server.configure(app={"status": 0}),
                        "服务器出错 (HTTP 500)", "请重启餐饮服务")

    def test_http_404(self):
        def make():
            self.server.configure(app={"status": 404})
        self.fault_case("http-404", make, lambda: self.server.configure(app={"status": 0}),
                        "页面不存在 (HTTP 404)", "请检查服务器地址")


class AfterThePageWasShown(DiagnosisCase):
    """The page was shown; the server or the link goes: the panel covers the page (not the
    engine's error page) and the page comes back by itself."""

    def shown(self):
        # The configured server, so the network watch follows it; the watch's public endpoints
        # are dropped: without name servers each of their lookups would lengthen its passes.
        with open(os.path.join(self.env.bin, "Lumo7Browser.cnfg"), "w", encoding="utf-8") as f:
            f.write("[NetCheck]\nPublicSite=\nCloudApi=\n")
        self.start_far_server()
        self.env.write_config(f"[LumoServer]\nHost={PEER_HOST}\nPort={SERVER_PORT}\nUrl=lumo7/\n")
        prog = self.env.start()
        self.server.wait_report("flag", "true", timeout=90)
        self.env.wait_log(r"已连接服务器", 30)
        return prog

    def test_port_closed_after_the_page_was_shown(self):
        prog = self.shown()
        self.server.close()
        self.env.wait_log("Page lost: the diagnosis panel covers it", 40)
        self.diagnosis("服务器端口未开放", "请启动餐饮服务")
        self.shot("shown-port-closed")
        self.start_far_server()
        self.page_back_within(0, 10, "port closed after the page was shown")
        self.assertTrue(prog.running())

    def test_link_down_after_the_page_was_shown(self):
        self.shown()
        run("ip", "link", "set", "veth0", "down")
        self.diagnosis("网线未连接", "请检查网线", timeout=60)
        self.shot("shown-link-down")
        since = self.server.last_seq()
        run("ip", "link", "set", "veth0", "up")
        run("ip", "route", "replace", "default", "via", PEER_HOST)
        self.page_back_within(since, 10, "link down after the page was shown")

    def test_server_error_after_the_page_was_shown(self):
        self.shown()
        # The server fails while the page is shown; the page's next load meets the error.
        self.server.close()
        self.diagnosis("服务器端口未开放", "请启动餐饮服务", timeout=60)
        self.start_far_server("--app-status", "500")
        self.diagnosis("服务器出错 (HTTP 500)", "请重启餐饮服务", timeout=30)
        self.shot("shown-http-500")
        since = self.server.last_seq()
        self.server.configure(app={"status": 0})
        self.page_back_within(since, 10, "500 after the page was shown")


class Languages(DiagnosisCase):
    """The panel in English for two faults (docs/diagnosis.md shows these screenshots and two of
    the Chinese ones)."""

    def test_english_panel(self):
        with open(os.path.join(self.env.bin, "Lang", "Lang.config"), "w", encoding="utf-8") as f:
            f.write("[Lang]\nid=EN_US\n")
        self.env.start("-url", PAGE)
        self.diagnosis("The server is not accepting connections", "Start the restaurant server")
        self.shot("en-port-closed")
        self.start_far_server("--app-status", "500")
        self.diagnosis("The server reports an error (HTTP 500)", "Restart the restaurant server")
        self.shot("en-http-500")
