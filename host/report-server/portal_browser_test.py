"""The portal in a real browser (Debian's chromium, headless, through
chromium-driver): the list, live form reactions, a run with progress, its
document and downloads, and a report's error beside the form. Every wait is
explicit and bounded."""
import os
import re
import shutil
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ec
from selenium.webdriver.support.ui import Select, WebDriverWait

from portal_support import Portal, TempDir, seed_database

WAIT = 60


def browser(download_dir, profile_dir):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--no-first-run", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1280,900", "--user-data-dir=" + profile_dir):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"download.default_directory": download_dir,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(WAIT)
    return driver


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = TempDir()
        cls.dir = cls.temp.__enter__()
        cls.database = seed_database(cls.dir, os.environ.get("PORTAL_SCALE", "1"))
        cls.portal = Portal(cls.database)
        cls.downloads = os.path.join(cls.dir, "downloads")
        os.mkdir(cls.downloads)
        cls.driver = browser(cls.downloads, os.path.join(cls.dir, "profile"))
        cls.screenshots = os.environ.get("PORTAL_SCREENSHOTS")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.portal.stop()
        cls.temp.__exit__(None, None, None)

    def wait(self):
        return WebDriverWait(self.driver, WAIT)

    def shot(self, name):
        if self.screenshots:
            self.driver.save_screenshot(os.path.join(self.screenshots, name))

    def settled(self):
        """Waits until the page has shown the answer to every change sent."""
        self.wait().until(lambda d: d.execute_script(
            "return document.getElementById('form').dataset.pending") == "0")

    def open_report(self, name):
        self.driver.get(self.portal.url + "/reports/" + name)
        self.wait().until(ec.presence_of_element_located((By.CSS_SELECTOR, "#form select, #form input")))
        self.settled()

    def control(self, name):
        return self.driver.find_element(By.ID, "f-" + name)

    def type_into(self, name, text):
        """Types into a field and leaves it, which sends the change."""
        self.control(name).send_keys(text)
        self.driver.execute_script("document.activeElement.blur();")
        self.settled()

    def choose(self, name, text):
        Select(self.control(name)).select_by_visible_text(text)
        self.settled()

    def test_1_list(self):
        self.driver.get(self.portal.url + "/")
        families = [h.text for h in self.driver.find_elements(By.CSS_SELECTOR, ".family h2")]
        for family in ("Cadastros", "Imóveis", "Chaves", "Placas"):
            self.assertIn(family, families)
        links = self.driver.find_elements(By.CSS_SELECTOR, ".family a")
        self.assertGreaterEqual(len(links), 22)
        self.shot("portal-list.png")

    def test_2_property_list_reactions(self):
        self.open_report("PropertyListReport")
        self.type_into("pVlrlocacao", "1000")
        self.assertEqual(self.control("pVlrlocacao").get_attribute("value"), "1000")
        self.choose("pNegociacao", "Venda")
        for name in ("pVlrlocacao", "pVlrlocacao_1"):
            self.assertFalse(self.control(name).is_enabled())
            self.assertEqual(self.control(name).get_attribute("value"), "")
        self.shot("portal-property-list-venda.png")
        self.choose("pNegociacao", "Venda e Locação")
        self.assertTrue(self.control("pVlrlocacao").is_enabled())
        self.assertTrue(self.control("pVlrlocacao_1").is_enabled())

    def test_3_street_type_preset(self):
        self.open_report("StreetTypeReport")
        chosen = Select(self.control("pOrdenar")).first_selected_option
        self.assertEqual(chosen.text, "Sem ordem")

    def test_4_sign_movement_run(self):
        self.open_report("SignMovementReport")
        # Every value the bar takes, recorded by the page itself.
        self.driver.execute_script("""
            window.progressValues = [];
            new MutationObserver(function () {
              window.progressValues.push(document.getElementById('progress').getAttribute('value'));
            }).observe(document.getElementById('progress'), {attributes: true});""")
        self.driver.find_element(By.ID, "run").click()
        panel = self.driver.find_element(By.ID, "document-panel")
        shot = False
        deadline = time.time() + WAIT
        while time.time() < deadline and panel.get_attribute("hidden") is not None:
            # The picture of a run in progress: about halfway.
            step = re.match(r"Emitindo \((\d+) de (\d+)\)", self.driver.find_element(By.ID, "run-state").text)
            if not shot and step and 3 * int(step.group(1)) >= int(step.group(2)) and \
                    3 * int(step.group(1)) <= 2 * int(step.group(2)):
                self.shot("portal-run-progress.png")
                shot = True
            time.sleep(0.05)
        self.wait().until(lambda d: panel.get_attribute("hidden") is None)
        values = [v for v in self.driver.execute_script("return window.progressValues;") if v]
        self.assertGreater(len(set(values)), 1, "the progress bar did not move: %s" % values)
        self.driver.switch_to.frame(self.driver.find_element(By.ID, "document"))
        self.wait().until(lambda d: "Placa" in d.find_element(By.TAG_NAME, "body").text)
        self.driver.switch_to.default_content()
        self.shot("portal-ledger.png")
        pdf = self.driver.find_element(By.LINK_TEXT, "PDF").get_attribute("href")
        status, headers, body = self.portal.request("GET", pdf.replace(self.portal.url, ""))
        if status == 501:
            self.skipTest("PDF rendering not in report-host yet: " + body.decode())
        self.assertEqual(status, 200)
        self.driver.find_element(By.LINK_TEXT, "PDF").click()
        self.wait().until(lambda d: any(f.endswith(".pdf") for f in os.listdir(self.downloads)))
        name = next(f for f in os.listdir(self.downloads) if f.endswith(".pdf"))
        with open(os.path.join(self.downloads, name), "rb") as f:
            self.assertEqual(f.read(5), b"%PDF-")

    def test_5_selection_error_beside_form(self):
        self.open_report("SignMovementReport")
        self.type_into("pCodigoPlaca", "1-")
        self.assertEqual(self.control("pCodigoPlaca").get_attribute("value"), "1-")
        self.driver.find_element(By.ID, "run").click()
        error = self.driver.find_element(By.ID, "form-error")
        self.wait().until(lambda d: error.is_displayed() and error.text)
        self.assertTrue(error.text.startswith("Seleção inválida"), error.text)


if __name__ == "__main__":
    unittest.main()
