"""scripts/serve-web.sh, what ./play --web ends in: the page's address on a line of its
own, the game and a config.json naming that server, and Ctrl-C stops the server and
removes its throwaway database. Needs WOMPEL_SERVER (the wompelcar-server to run)."""
import glob
import json
import os
import pathlib
import signal
import subprocess
import tempfile
import unittest
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]


class ServeWeb(unittest.TestCase):
    def test_prints_the_address_serves_and_cleans_up_on_ctrl_c(self):
        server = os.environ.get("WOMPEL_SERVER")
        if not server:
            self.skipTest("WOMPEL_SERVER is not set")
        with tempfile.TemporaryDirectory() as site, tempfile.TemporaryDirectory() as tmp:
            pathlib.Path(site, "index.html").write_text("<!DOCTYPE html><title>Spiel</title>")
            env = dict(os.environ, TMPDIR=tmp)
            p = subprocess.Popen([str(ROOT / "scripts" / "serve-web.sh"), server, site], stdout=subprocess.PIPE,
                                 text=True, env=env, start_new_session=True)
            try:
                p.stdout.readline()  # the German hint
                url = p.stdout.readline().strip()
                self.assertRegex(url, r"^http://127\.0\.0\.1:\d+/spielen$")
                with urllib.request.urlopen(url, timeout=20) as r:  # follows the redirect to /spielen/
                    self.assertIn("<title>Spiel</title>", r.read().decode())
                with urllib.request.urlopen(url + "/config.json", timeout=20) as r:
                    config = json.loads(r.read())
                self.assertEqual(config["serverUrl"], url[:-len("/spielen")] + "/api/v2/")
                self.assertRegex(config["apiToken"], r"^[A-Za-z0-9]{60}$")
                self.assertEqual(len(glob.glob(tmp + "/wompelcar-web.*/scores.db")), 1)
            finally:
                os.killpg(p.pid, signal.SIGINT)  # what Ctrl-C in its terminal does
                self.assertEqual(p.wait(30), 0)
            self.assertEqual(os.listdir(tmp), [], "the throwaway database is left behind")


if __name__ == "__main__":
    unittest.main()
