"""The portal in a real browser (Debian's chromium, headless, through
chromium-driver): the list, live form reactions, look-ups by name, errors
beside their fields, a run with progress that outlives a reload, its document
and downloads, the keyboard alone, and axe-core (from npm, installed by
scripts/bootstrap) on the states a person meets. Every wait is explicit and
bounded."""
import datetime
import os
import re
import shutil
import tempfile
import time
import unittest
from zoneinfo import ZoneInfo

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as ec
from selenium.webdriver.support.ui import Select, WebDriverWait

import portal_api_test as api_test
from portal_support import Portal, TempDir, add_user, seed_database, seed_with_accounts

WAIT = 60
CLEAR = Keys.CONTROL + "a" + Keys.NULL + Keys.DELETE  # empties a text field
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../.cache/axe-core/node_modules/axe-core/axe.min.js")


def browser(download_dir, profile_dir):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--no-first-run", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1366,900", "--user-data-dir=" + profile_dir):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"download.default_directory": download_dir,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(WAIT)
    return driver


# Findings axe leaves for review, of impact "serious" or "critical", that were
# checked by hand and are right: (rule, pattern searched in the element's
# selector) -> why.
AXE_REVIEWED = {
    ("color-contrast", r'input\[(type="date"|aria-label="Escolher )'):
        "the calendar button beside a date field hides its date text on purpose (the text field "
        "beside it shows the date); only its dark icon on white shows",
}


def axe(test, state, before=None, within=None):
    """No WCAG 2.1 A/AA violation in the page as it is (or in the elements
    the selectors `within` name), and no serious or critical finding axe leaves for
    review that AXE_REVIEWED does not explain."""
    if not os.path.exists(AXE):
        test.skipTest("axe-core missing: scripts/bootstrap installs it")
    if before:
        before()
    with open(AXE) as f:
        test.driver.execute_script(f.read())
    violations, review = test.driver.execute_async_script("""
        const within = arguments[0], done = arguments[arguments.length - 1];
        const found = list => list.flatMap(r => r.nodes.map(n => [r.id, n.target.join(' '), n.impact || r.impact,
                                                               n.failureSummary]));
        axe.run(within ? {include: within.map(s => [s])} : document,
                {runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']})
           .then(r => done([found(r.violations), found(r.incomplete)]));""", within)
    test.assertEqual([(rule, target) for rule, target, _, _ in violations], [], state)
    unexplained = [(rule, target, why) for rule, target, impact, why in review
                   if impact in ("serious", "critical")
                   and not any(rule == known and re.search(pattern, target) for known, pattern in AXE_REVIEWED)]
    test.assertEqual(unexplained, [], state)


class BrowserCase(unittest.TestCase):
    """A portal, a browser and a temporary folder for a test class: the class's
    setUpClass makes cls.temp, cls.portal and cls.driver; they end with it."""

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.portal.stop()
        cls.temp.__exit__(None, None, None)

    def wait(self):
        return WebDriverWait(self.driver, WAIT)


class BrowserTest(BrowserCase):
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

    def shot(self, name, before=None):
        if self.screenshots:
            if before:
                before()
            self.driver.save_screenshot(os.path.join(self.screenshots, name))

    def settled(self):
        """Waits until the page has shown the answer to every change sent."""
        self.wait().until(lambda d: d.execute_script(
            "return document.getElementById('form').dataset.pending") == "0")

    def open_report(self, name, fresh=False, portal=None):
        """`fresh`: at the layout's defaults, not the parameters of the
        latest run the page starts from."""
        self.driver.get((portal or self.portal).url + "/reports/" + name)
        self.wait().until(ec.presence_of_element_located((By.CSS_SELECTOR, "#form select, #form input")))
        self.settled()
        if fresh:
            self.driver.find_element(By.ID, "reset").click()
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
        axe(self, "list")

    def test_1b_each_familys_form(self):
        for report in ("CountryListReport", "PropertyListReport", "KeyMovementReport", "SignStockReport",
                       "InspectionReport"):
            with self.subTest(report=report):
                self.open_report(report, fresh=True)
                self.assertNotIn(report, self.driver.find_element(By.TAG_NAME, "h1").text)
                axe(self, report)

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
        self.open_report("SignMovementReport", fresh=True)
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

    def test_4b_prints_in_place(self):
        """"Imprimir" prints the html document from a frame out of sight, in
        this tab; the loading note is gone once the document is shown."""
        self.open_report("CountryListReport", fresh=True)
        self.driver.find_element(By.ID, "run").click()
        state = self.driver.find_element(By.ID, "run-state")
        self.wait().until(lambda d: state.text in ("Concluído", "Falhou"))
        self.assertEqual(state.text, "Concluído")
        self.wait().until(lambda d: not d.find_element(By.ID, "document-loading").is_displayed())
        windows = len(self.driver.window_handles)
        # The frame's print() is the document's: counted before the page calls it.
        self.driver.find_element(By.ID, "print").click()
        self.wait().until(lambda d: d.execute_script("""
            const frame = document.querySelector('iframe.print-frame');
            return frame && frame.contentDocument && frame.contentDocument.readyState === 'complete' &&
                   frame.contentDocument.body.textContent.length > 0;"""))
        self.assertEqual(len(self.driver.window_handles), windows)
        frame = self.driver.find_element(By.CSS_SELECTOR, "iframe.print-frame")
        self.assertFalse(frame.is_displayed())
        self.assertIn("print=1", frame.get_attribute("src"))
        # Printable from the page, and still never run.
        policy = self.portal.request("GET", frame.get_attribute("src").replace(self.portal.url, ""))[1][
            "Content-Security-Policy"]
        self.assertIn("sandbox allow-same-origin allow-modals;", policy)
        self.assertNotIn("allow-scripts", policy)
        self.wait().until(lambda d: d.find_element(By.ID, "print").is_enabled())
        self.assertEqual(self.driver.find_element(By.ID, "print-state").text, "")
        axe(self, "printed")

    def test_5_errors_beside_their_fields(self):
        self.open_report("SignMovementReport", fresh=True)
        self.type_into("pCodigoPlaca", "1-")
        self.assertEqual(self.control("pCodigoPlaca").get_attribute("value"), "1-")
        self.type_into("pDataFinal", CLEAR + "01/01/2023")
        self.driver.find_element(By.ID, "run").click()
        self.wait().until(lambda d: d.switch_to.active_element.get_attribute("id") == "f-pCodigoPlaca")
        for name, message in (("pCodigoPlaca", "Seleção inválida"), ("pDataFinal", "Anterior a 'Data inicial'")):
            with self.subTest(name=name):
                field, error = self.control(name), self.driver.find_element(By.ID, "e-" + name)
                self.assertTrue(error.is_displayed())
                self.assertIn(message, error.text)
                self.assertEqual(field.get_attribute("aria-invalid"), "true")
                self.assertIn("e-" + name, field.get_attribute("aria-describedby").split())
        self.assertTrue(self.driver.find_element(By.ID, "run-panel").get_attribute("hidden"))
        axe(self, "form-errors")
        # Mended, the message goes on leaving the field.
        self.type_into("pCodigoPlaca", Keys.BACKSPACE + Keys.BACKSPACE)
        self.wait().until(lambda d: not d.find_element(By.ID, "e-pCodigoPlaca").is_displayed())

    def pick(self, name, search, text):
        """Types `search` into a look-up and picks the option showing `text`
        with the arrow keys and Enter."""
        field = self.control(name)
        field.send_keys(search)
        listbox = self.driver.find_element(By.ID, "l-" + name)
        self.wait().until(lambda d: listbox.is_displayed() and listbox.get_attribute("data-term") == search.strip()
                          and text in listbox.text)
        for _ in range(60):
            field.send_keys(Keys.ARROW_DOWN)
            active = self.control(name).get_attribute("aria-activedescendant")
            if active and text in self.driver.find_element(By.ID, active).text:
                break
        field.send_keys(Keys.ENTER)
        self.settled()

    def test_6_office_and_two_properties_by_name(self):
        _, offices = self.portal.json("GET", "/api/lookups/escritorios?q=campinas")
        office = offices[0]
        _, properties = self.portal.json("GET", "/api/lookups/imoveis?escritorio=%s" % office["value"])
        first, second = properties[0], properties[3]
        self.open_report("SignMovementReport", fresh=True)
        self.control("pCodigoEscrit").send_keys(CLEAR)
        self.pick("pCodigoEscrit", "campinas", office["text"])
        # The field shows the office's name; its code is what the run gets.
        self.assertEqual(self.control("pCodigoEscrit").get_attribute("value"), office["text"])
        self.pick("pCodigoImovel", first["text"].split(",")[0][-12:], first["text"])
        self.control("pCodigoImovel").send_keys("; ")
        # The open list and its field: the list covers the fields below it,
        # whose colours the closed form's checks cover.
        axe(self, "lookup-open", before=lambda: self.control("pCodigoImovel").send_keys(Keys.ARROW_DOWN),
            within=["#f-pCodigoImovel", "#l-pCodigoImovel"])
        self.pick("pCodigoImovel", second["text"].split(",")[0][-12:], second["text"])
        self.assertEqual(self.control("pCodigoImovel").get_attribute("value"),
                         "%s; %s" % (first["value"], second["value"]))
        names = self.driver.find_element(By.ID, "n-pCodigoImovel").text
        self.assertIn(first["text"], names)
        self.assertIn(second["text"], names)
        self.driver.find_element(By.ID, "run").click()
        state = self.driver.find_element(By.ID, "run-state")
        self.wait().until(lambda d: state.text in ("Concluído", "Falhou"))
        self.assertEqual(state.text, "Concluído")
        run = re.search(r"[?&]run=([0-9a-f]+)", self.driver.current_url).group(1)
        _, answer = self.portal.json("GET", "/api/runs/" + run)
        self.assertEqual(answer["state"], "done")
        if "params" in answer:
            self.assertIn(["pCodigoImovel", "%s; %s" % (first["value"], second["value"])], answer["params"])
            self.assertIn(["pCodigoEscrit", office["value"]], answer["params"])

    def test_6b_names_and_date_words_typed_then_the_history(self):
        """A type of property and an office typed by name, the run's dates as
        words, with the keyboard; then the history names them, at local times,
        as cards on a narrow screen."""
        _, offices = self.portal.json("GET", "/api/lookups/escritorios?q=campinas")
        office = offices[0]
        self.open_report("PropertyListReport", fresh=True)
        self.control("pCodigoEscrit").send_keys(CLEAR)
        self.type_into("pCodigoEscrit", "campinas")
        self.assertEqual(self.control("pCodigoEscrit").get_attribute("value"), office["text"])
        self.type_into("pTipoImoveis", "apartamento")
        self.assertEqual(self.control("pTipoImoveis").get_attribute("value"), "1")
        self.assertIn("Apartamento", self.driver.find_element(By.ID, "n-pTipoImoveis").text)
        # Several offices match "horizonte": the field says so and the run waits.
        self.control("pCodigoEscrit").send_keys(CLEAR)
        self.type_into("pCodigoEscrit", "horizonte")
        self.wait().until(lambda d: "vários" in d.find_element(By.ID, "e-pCodigoEscrit").text)
        self.control("pCodigoEscrit").send_keys(CLEAR)
        self.type_into("pCodigoEscrit", "campinas")
        self.wait().until(lambda d: not d.find_element(By.ID, "e-pCodigoEscrit").is_displayed())
        self.control("pTipoImoveis").send_keys(Keys.ENTER)
        state = self.driver.find_element(By.ID, "run-state")
        self.wait().until(lambda d: state.text in ("Concluído", "Falhou"))
        self.assertEqual(state.text, "Concluído")
        run = re.search(r"[?&]run=([0-9a-f]+)", self.driver.current_url).group(1)
        _, answer = self.portal.json("GET", "/api/runs/" + run)
        self.assertIn(["pCodigoEscrit", office["value"]], answer["params"])
        self.assertIn({"caption": "Tipos de imóvel", "text": "Apartamento"}, answer["shown"])

        self.open_report("SignMovementReport", fresh=True)
        today = datetime.datetime.now(ZoneInfo("America/Sao_Paulo")).date()
        for name, word, day in (("pDataInicial", "ontem", today - datetime.timedelta(days=1)),
                                ("pDataFinal", "hoje", today)):
            self.control(name).send_keys(CLEAR)
            self.type_into(name, word)
            self.assertEqual(self.control(name).get_attribute("value"), day.strftime("%d/%m/%Y"))

        self.driver.get(self.portal.url + "/runs")
        row = self.driver.find_element(By.XPATH, '//tr[td/a[@href="/runs/%s"]]' % run)
        created = datetime.datetime.fromisoformat(answer["created"]).astimezone(ZoneInfo("America/Sao_Paulo"))
        for text in (answer["title"], office["text"], "Apartamento", created.strftime("%d/%m/%Y %H:%M")):
            self.assertIn(text, row.text)
        self.assertNotIn("pCodigoEscrit", row.text)
        axe(self, "history-names")
        self.shot("portal-history.png")
        self.driver.set_window_size(390, 844)
        try:
            self.shot("portal-history-390.png")
            self.assertLessEqual(self.driver.execute_script(
                "return document.documentElement.scrollWidth - document.documentElement.clientWidth"), 0)
            axe(self, "history-390")
        finally:
            self.driver.set_window_size(1366, 900)

    def test_6c_documents_at_390_px_scroll_inside_their_frame(self):
        """On a phone's width the page never scrolls sideways and each
        document's right edge (the receipt's second signature, the ledger's
        last column) is reached by scrolling its own frame."""
        self.driver.set_window_size(390, 844)
        try:
            for report in ("KeyReceiptReport", "SignMovementReport"):
                with self.subTest(report=report):
                    self.open_report(report, fresh=True)
                    self.driver.find_element(By.ID, "run").click()
                    state = self.driver.find_element(By.ID, "run-state")
                    self.wait().until(lambda d: state.text in ("Concluído", "Falhou"))
                    self.assertEqual(state.text, "Concluído")
                    self.wait().until(lambda d: not d.find_element(By.ID, "document-loading").is_displayed())
                    self.assertLessEqual(self.driver.execute_script(
                        "return document.documentElement.scrollWidth - document.documentElement.clientWidth"), 0)
                    frame = self.driver.find_element(By.ID, "document")
                    self.assertLessEqual(frame.rect["x"] + frame.rect["width"],
                                         self.driver.execute_script("return document.documentElement.clientWidth"))
                    self.driver.switch_to.frame(frame)
                    try:
                        self.wait().until(lambda d: d.execute_script("return document.readyState") == "complete")
                        wide, seen, right = self.driver.execute_script("""
                            const root = document.scrollingElement;
                            root.scrollLeft = root.scrollWidth;
                            return [root.scrollWidth, root.clientWidth, root.scrollLeft + root.clientWidth];""")
                        self.assertGreaterEqual(right, wide, "the document's right edge cannot be reached")
                    finally:
                        self.driver.switch_to.default_content()
                    if report == "KeyReceiptReport":
                        self.shot("portal-receipt-390.png",
                                  before=lambda: frame.location_once_scrolled_into_view)
        finally:
            self.driver.set_window_size(1366, 900)

    def test_7_keyboard_only_from_the_list_to_a_pdf(self):
        for f in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, f))
        self.driver.get(self.portal.url + "/")
        body = self.driver.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.TAB)
        self.tab_to(lambda e: (e.get_attribute("href") or "").endswith("/reports/CountryListReport"))
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.wait().until(ec.presence_of_element_located((By.CSS_SELECTOR, "#form select")))
        self.settled()
        self.driver.switch_to.active_element.send_keys(Keys.TAB)
        self.tab_to(lambda e: e.get_attribute("id") == "run")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.wait().until(lambda d: d.switch_to.active_element.get_attribute("id") == "result-title")
        self.tab_to(lambda e: e.text == "PDF")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.wait().until(lambda d: "Paises.pdf" in os.listdir(self.downloads))
        axe(self, "done")

    def tab_to(self, wanted, limit=80):
        for _ in range(limit):
            active = self.driver.switch_to.active_element
            self.assertNotEqual(active.tag_name, "body", "focus fell to the page body")
            if wanted(active):
                return
            active.send_keys(Keys.TAB)
        self.fail("never reached by Tab")

    def test_8_reload_mid_run(self):
        """A run waiting behind a long one shows its place in the queue,
        survives a reload of its page and goes on to its end."""
        # A store of its own: the class's portal, on the shared one, would
        # claim the queued runs this test holds in the queue.
        portal = Portal(self.database, "--jobs", "1", "--allow-free-sql",
                        store=os.path.join(self.dir, "one-job.fdb"))
        try:
            status, blocker = portal.json("POST", "/api/reports/KeyReceiptReport/runs",
                                          {"params": [["pFiltro", api_test.SLOW_FILTER]]})
            self.assertEqual(status, 202, blocker)
            api_test.wait_for_query(portal)
            self.open_report("CountryListReport", fresh=True, portal=portal)
            self.driver.find_element(By.ID, "run").click()
            self.wait().until(lambda d: "run=" in d.current_url)
            state = self.driver.find_element(By.ID, "run-state")
            self.wait().until(lambda d: state.text == "Na fila (posição 1)")
            self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "run-state")
            run = re.search(r"[?&]run=([0-9a-f]+)", self.driver.current_url).group(1)
            status, answer = portal.json("GET", "/api/runs/" + run)
            self.assertEqual((status, answer["state"], answer["position"]), (200, "queued", 1))
            self.assertIsNone(portal.json("GET", "/api/runs/" + blocker["id"])[1]["position"])
            status, _, page = portal.request("GET", "/runs/" + run)
            self.assertIn("Na fila (posição 1)", page.decode())
            self.assertIsNone(self.driver.find_element(By.ID, "progress").get_dom_attribute("value"))
            address = self.driver.current_url
            self.driver.refresh()
            self.assertEqual(self.driver.current_url, address)
            state = self.driver.find_element(By.ID, "run-state")
            self.wait().until(lambda d: state.text == "Na fila (posição 1)")
            axe(self, "queued")
            portal.request("DELETE", "/api/runs/" + blocker["id"])
            self.wait().until(lambda d: state.text == "Concluído")
            self.assertTrue(self.driver.find_element(By.ID, "document-panel").is_displayed())
            self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "result-title")
        finally:
            portal.stop()

    def test_8b_cancel_stops_the_bar(self):
        # A store of its own: the class's portal, on the shared one, would
        # claim the queued runs this test holds in the queue.
        portal = Portal(self.database, "--jobs", "1", "--allow-free-sql",
                        store=os.path.join(self.dir, "one-job.fdb"))
        try:
            self.open_report("KeyReceiptReport", fresh=True, portal=portal)
            # The slow condition is tens of kilobytes: set at once, not typed key by key.
            self.driver.execute_script(
                "const field = document.getElementById('f-pFiltro');"
                "field.value = arguments[0];"
                "field.dispatchEvent(new Event('input', {bubbles: true}));"
                "field.dispatchEvent(new Event('change', {bubbles: true}));", api_test.SLOW_FILTER)
            self.settled()
            self.driver.find_element(By.ID, "run").click()
            state = self.driver.find_element(By.ID, "run-state")
            self.wait().until(lambda d: state.text.startswith("Consultando"))
            api_test.wait_for_query(portal)
            axe(self, "running")
            self.shot("portal-run-querying.png")
            self.driver.set_window_size(390, 900)
            self.driver.execute_script("document.getElementById('run-panel').scrollIntoView();")
            self.shot("portal-run-querying-390.png")
            self.driver.set_window_size(1366, 900)
            self.driver.find_element(By.ID, "cancel").click()
            self.wait().until(lambda d: state.text == "Cancelado")
            bar = self.driver.find_element(By.ID, "progress")
            self.assertIsNotNone(bar.get_dom_attribute("value"), "the bar still moves after the cancel")
            self.assertEqual(bar.get_attribute("aria-label"), "Andamento da emissão")
            axe(self, "cancelled")
        finally:
            portal.stop()

    def test_9_screens(self):
        """A form with a look-up open, a run in progress and the key receipt
        done, at the two widths the README shows."""
        for width, suffix in ((1366, ""), (390, "-390")):
            self.driver.set_window_size(width, 900)
            self.open_report("SignMovementReport", fresh=True)
            self.control("pCodigoImovel").send_keys("sete")
            listbox = self.driver.find_element(By.ID, "l-pCodigoImovel")
            self.wait().until(lambda d: listbox.is_displayed() and "Sete" in listbox.text)
            self.shot("portal-lookup%s.png" % suffix)
            self.control("pCodigoImovel").send_keys(Keys.ESCAPE)
            self.assertFalse(listbox.is_displayed())
            self.control("pCodigoImovel").send_keys(CLEAR)
            self.driver.find_element(By.ID, "run").click()
            state = self.driver.find_element(By.ID, "run-state")
            self.wait().until(lambda d: state.text == "Concluído")
            self.open_report("KeyReceiptReport", fresh=True)
            self.driver.find_element(By.ID, "run").click()
            self.wait().until(lambda d: d.find_element(By.ID, "run-state").text == "Concluído")
            # Nothing wider than the screen: the document scrolls in its own frame.
            self.assertLessEqual(self.driver.execute_script(
                "return document.documentElement.scrollWidth;"), width)
            self.shot("portal-receipt%s.png" % suffix)
            axe(self, "receipt-%d" % width)
        self.driver.set_window_size(1366, 900)

    def test_9b_favourites_and_the_last_parameters(self):
        """A favourite saved from the form with the keyboard, run from the
        report page and from the list, and deleted; a reload shows the
        parameters of the latest run."""
        self.open_report("CountryListReport", fresh=True)
        self.choose("pOrdenar", "Nome")
        save = self.driver.find_element(By.ID, "save-favourite")
        save.send_keys(Keys.ENTER)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "favourite-name")
        self.assertEqual(save.get_attribute("aria-expanded"), "true")
        # An empty name is said beside the field, which keeps the focus.
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        error = self.driver.find_element(By.ID, "favourite-error")
        self.wait().until(lambda d: error.is_displayed())
        name = self.driver.find_element(By.ID, "favourite-name")
        self.assertEqual(name.get_attribute("aria-invalid"), "true")
        self.assertIn("favourite-error", name.get_attribute("aria-describedby").split())
        axe(self, "favourite-name-missing")
        name.send_keys("Por nome" + Keys.ENTER)
        listed = self.driver.find_element(By.ID, "favourite-list")
        self.wait().until(lambda d: "Por nome" in listed.text)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "save-favourite")
        self.assertFalse(self.driver.find_element(By.ID, "favourite-form").is_displayed())
        self.shot("portal-favourites.png")
        axe(self, "favourites")
        _, saved = self.portal.json("GET", "/api/favourites?report=CountryListReport")
        self.assertEqual([(f["name"], f["params"]) for f in saved], [("Por nome", [["pOrdenar", "1"]])])

        # Run from the report page: its parameters replace the form's.
        self.driver.find_element(By.ID, "reset").click()
        self.settled()
        self.assertEqual(Select(self.control("pOrdenar")).first_selected_option.text, "Código")
        listed.find_element(By.XPATH, ".//button[contains(., 'Emitir')]").click()
        state = self.driver.find_element(By.ID, "run-state")
        self.wait().until(lambda d: state.text == "Concluído")
        self.assertEqual(Select(self.control("pOrdenar")).first_selected_option.text, "Nome")
        run = re.search(r"[?&]run=([0-9a-f]+)", self.driver.current_url).group(1)
        self.assertEqual(self.portal.json("GET", "/api/runs/" + run)[1]["params"], [["pOrdenar", "1"]])

        # Run from the list in one click; a reload shows what the run used.
        self.open_report("CountryListReport", fresh=True)
        self.driver.find_element(By.ID, "run").click()
        self.wait().until(lambda d: d.find_element(By.ID, "run-state").text == "Concluído")
        self.driver.get(self.portal.url + "/")
        axe(self, "list-favourites")
        self.driver.find_element(By.LINK_TEXT, "Por nome").click()
        self.wait().until(lambda d: "run=" in d.current_url)
        self.assertNotIn("favorito=", self.driver.current_url)
        state = self.driver.find_element(By.ID, "run-state")
        self.wait().until(lambda d: state.text == "Concluído")
        self.driver.get(self.portal.url + "/reports/CountryListReport")
        self.wait().until(ec.presence_of_element_located((By.CSS_SELECTOR, "#form select")))
        self.settled()
        self.assertEqual(Select(self.control("pOrdenar")).first_selected_option.text, "Nome")

        listed = self.driver.find_element(By.ID, "favourite-list")
        self.wait().until(lambda d: "Por nome" in listed.text)
        listed.find_element(By.XPATH, ".//button[contains(., 'Excluir')]").click()
        self.wait().until(lambda d: d.find_element(By.ID, "no-favourites").is_displayed())
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "favourites-title")
        self.assertEqual(self.portal.json("GET", "/api/favourites")[1], [])

    def test_9c_last_parameters_are_each_persons_own(self):
        """On a computer two people share, the form of one never starts from
        the other's run."""
        store = os.path.join(self.dir, "people.fdb")
        for name in ("ana", "bia"):
            result = add_user(store, name, "senha-de-teste-9", "atendente")
            self.assertEqual(result.returncode, 0, result.stderr)
        portal = Portal(self.database, store=store)

        def sign_in(name):
            self.driver.get(portal.url + "/login")
            self.driver.find_element(By.ID, "user").send_keys(name)
            self.driver.find_element(By.ID, "password").send_keys("senha-de-teste-9" + Keys.ENTER)
            self.wait().until(lambda d: "/login" not in d.current_url)

        def order():
            self.open_report("CountryListReport", portal=portal)
            return Select(self.control("pOrdenar")).first_selected_option.text

        try:
            sign_in("ana")
            self.assertEqual(order(), "Código")
            self.choose("pOrdenar", "Nome")
            self.driver.find_element(By.ID, "run").click()
            self.wait().until(lambda d: d.find_element(By.ID, "run-state").text == "Concluído")
            self.assertEqual(order(), "Nome")
            self.driver.find_element(By.XPATH, "//button[text()='Sair']").click()
            self.wait().until(lambda d: "/login" in d.current_url)
            sign_in("bia")
            self.assertEqual(order(), "Código")
        finally:
            self.driver.delete_all_cookies()
            portal.stop()

    def test_10_schedules_page_and_resend(self):
        self.driver.get(self.portal.url + "/schedules")
        wait = self.wait()
        wait.until(ec.text_to_be_present_in_element((By.ID, "schedules"), "Nenhum agendamento"))
        Select(self.driver.find_element(By.ID, "s-report")).select_by_value("CountryListReport")
        recipients = self.driver.find_element(By.ID, "s-recipients")
        recipients.send_keys("chefe@agencia.test")
        Select(self.driver.find_element(By.ID, "s-every")).select_by_value("week")
        self.driver.find_element(By.CSS_SELECTOR, "input[name=weekdays][value='1']").click()
        self.driver.find_element(By.ID, "save").click()
        wait.until(ec.text_to_be_present_in_element((By.ID, "schedules"), "chefe@agencia.test"))
        self.assertIn("seg às 08:00", self.driver.find_element(By.ID, "schedules").text)
        axe(self, "schedules")
        self.driver.find_element(By.CSS_SELECTOR, "button[aria-label='Pausar: Países']").click()
        wait.until(ec.text_to_be_present_in_element((By.ID, "schedules"), "Pausado"))

        # A bad address is told beside the form, in Portuguese.
        recipients.send_keys(CLEAR + "sem-arroba")
        self.driver.find_element(By.ID, "save").click()
        wait.until(ec.text_to_be_present_in_element((By.ID, "form-error"), "endereço de e-mail inválido"))

        # The report's own controls: the period relative to the day it runs, the office by name.
        self.driver.find_element(By.ID, "new").click()
        Select(self.driver.find_element(By.ID, "s-report")).select_by_value("SignMovementReport")
        wait.until(ec.presence_of_element_located((By.ID, "p-pDataInicial")))
        Select(self.driver.find_element(By.ID, "p-pDataInicial")).select_by_visible_text("início do mês anterior")
        Select(self.driver.find_element(By.ID, "p-pDataFinal")).select_by_visible_text("fim do mês anterior")
        self.assertFalse(self.driver.find_element(By.ID, "d-pDataFinal").is_displayed())
        self.driver.find_element(By.ID, "p-pCodigoEscrit").send_keys(CLEAR + "campinas")
        self.driver.find_element(By.ID, "s-recipients").send_keys("gerente@agencia.test")
        axe(self, "schedule-form")
        self.shot("portal-schedule-form.png")
        self.driver.find_element(By.ID, "save").click()
        wait.until(ec.text_to_be_present_in_element((By.ID, "schedules"), "gerente@agencia.test"))
        _, schedules = self.portal.json("GET", "/api/schedules")
        ledger = next(s for s in schedules if s["report"] == "SignMovementReport")
        _, offices = self.portal.json("GET", "/api/lookups/escritorios?q=campinas")
        self.assertEqual(ledger["params"], [["pCodigoEscrit", offices[0]["value"]],
                                            ["pDataInicial", "@inicio_mes_anterior"],
                                            ["pDataFinal", "@fim_mes_anterior"]])

        # "Enviar agora" shows the run as it goes, then the delivery (this
        # portal has no mail server: it fails, and says so).
        self.driver.execute_script("""
            window.sendStates = [];
            new MutationObserver(function () {
              window.sendStates.push(document.getElementById('s-send-state').textContent);
            }).observe(document.getElementById('s-send-state'), {childList: true, characterData: true, subtree: true});""")
        row = self.driver.find_element(By.XPATH, '//tr[td[contains(., "gerente@agencia.test")]]')
        row.find_element(By.XPATH, './/button[text()="Enviar agora"]').send_keys(Keys.ENTER)
        wait.until(lambda d: "gerente@agencia.test: " in d.find_element(By.ID, "s-send-deliveries").text)
        states = self.driver.execute_script("return window.sendStates;")
        self.assertTrue(any(state.startswith("Concluído") for state in states), states)
        self.assertEqual(self.driver.find_element(By.ID, "s-send-run").get_attribute("href").split("/runs/")[0],
                         self.portal.url)
        axe(self, "schedule-sent")
        self.shot("portal-schedule-sent.png")

        # "Reenviar" on a done run's page asks for the delivery (this portal has
        # no mail server: the delivery fails, recorded, never silently).
        status, answer = self.portal.json("POST", "/api/reports/CountryListReport/runs", {"params": []})
        run = self.portal.wait(answer["id"])
        self.driver.get(self.portal.url + "/runs/" + run["id"])
        self.driver.find_element(By.ID, "resend-to").send_keys("chefe@agencia.test")
        self.driver.find_element(By.XPATH, "//button[text()='Reenviar']").click()
        wait.until(ec.text_to_be_present_in_element((By.ID, "resend-status"), "Envio pedido"))
        axe(self, "run-resend")

    def test_11_failed_run_history_and_an_unknown_address(self):
        """A run the report refuses, on its report page and on its own page;
        the history; the page of an address that holds nothing."""
        state = self.portal.run_to_end("SignMovementReport", [["pCodigoPlaca", "1-"]])
        self.assertEqual(state["state"], "failed")
        self.driver.get(self.portal.url + "/reports/SignMovementReport?run=" + state["id"])
        self.wait().until(lambda d: d.find_element(By.ID, "run-state").text == "Falhou")
        axe(self, "failed")
        self.driver.get(self.portal.url + "/runs/" + state["id"])
        self.assertIn("Seleção inválida", self.driver.find_element(By.TAG_NAME, "main").text)
        axe(self, "run-failed")
        self.driver.get(self.portal.url + "/runs")
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "Meus relatórios")
        self.assertIn("/runs/" + state["id"], [a.get_attribute("href").replace(self.portal.url, "")
                                               for a in self.driver.find_elements(By.CSS_SELECTOR, "td a")])
        axe(self, "history")
        for address in ("/nada", "/reports/NadaReport"):
            with self.subTest(address=address):
                self.driver.get(self.portal.url + address)
                self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "Página não encontrada")
                axe(self, "not-found " + address)



class StaffJourneyTest(BrowserCase):
    """The staff with accounts: a clerk of office 2 signs in, sees only that
    office, runs a report, finds it in "Meus relatórios" after the server
    restarts and downloads its pdf; an administrator then finds the run and
    the download in the audit page."""

    PASSWORD = "senha-de-teste-9"

    @classmethod
    def setUpClass(cls):
        seed_with_accounts(cls, cls.PASSWORD, [("ana", "atendente", "2"), ("rui", "administrador", None)])
        cls.downloads = os.path.join(cls.dir, "downloads")
        os.mkdir(cls.downloads)
        cls.portal = Portal(cls.database, store=cls.store)
        cls.driver = browser(cls.downloads, os.path.join(cls.dir, "profile"))

    def sign_in(self, user):
        """From any page: the sign-in page comes, the name and password are typed, Enter."""
        self.driver.get(self.portal.url + "/")
        self.wait().until(lambda d: d.current_url.endswith("/login"))
        axe(self, "sign-in")
        self.driver.switch_to.active_element.send_keys(user + Keys.TAB + self.PASSWORD + Keys.ENTER)
        self.wait().until(lambda d: d.current_url == self.portal.url + "/")

    def restart(self):
        """SIGTERM and a new server on the same store (on another free port)."""
        self.portal.stop()
        type(self).portal = Portal(self.database, store=self.store)

    def test_clerk_finds_the_key_receipt_by_a_word_and_runs_it_for_today(self):
        """From the list, with the keyboard: "/" to the search, "recibo", Enter
        opens the key receipt, "hoje" in its date and Enter runs it; the list
        then shows the run among her latest."""
        self.driver.delete_all_cookies()
        self.sign_in("ana")
        self.assertIn("ana (atendente)", self.driver.find_element(By.CSS_SELECTOR, ".who").text)
        self.driver.find_element(By.TAG_NAME, "body").send_keys("/")
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "search")
        self.driver.switch_to.active_element.send_keys("RECIBO")
        shown = [a.text for a in self.driver.find_elements(By.CSS_SELECTOR, ".families li a") if a.is_displayed()]
        self.assertEqual(shown, ["Protocolo de Entrega de Chaves"])
        axe(self, "search")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.wait().until(lambda d: d.current_url.endswith("/reports/KeyReceiptReport"))
        self.wait().until(ec.presence_of_element_located((By.ID, "f-pDataMovimento")))
        self.wait().until(lambda d: d.execute_script(
            "return document.getElementById('form').dataset.pending") in (None, "0"))
        date = self.driver.find_element(By.ID, "f-pDataMovimento")
        date.send_keys(CLEAR + "hoje" + Keys.ENTER)
        state = self.driver.find_element(By.ID, "run-state")
        self.wait().until(lambda d: state.text in ("Concluído", "Falhou"))
        self.assertEqual(state.text, "Concluído")
        run = re.search(r"[?&]run=([0-9a-f]+)", self.driver.current_url).group(1)
        _, answer = self.portal.json("GET", "/api/runs/" + run, headers={
            "Cookie": self.portal.sign_in("ana", self.PASSWORD)[1]})
        today = datetime.datetime.now(ZoneInfo("America/Sao_Paulo")).strftime("%d/%m/%Y")
        self.assertIn(["pDataMovimento", today], answer["params"])
        self.driver.get(self.portal.url + "/")
        recent = self.driver.find_element(By.CSS_SELECTOR, "section.recent")
        self.assertIn("Protocolo de Entrega de Chaves", recent.text)
        self.assertEqual(recent.find_element(By.TAG_NAME, "a").get_attribute("href"), self.portal.url + "/runs/" + run)
        axe(self, "home")
        # A clerk is not offered a schedule she may not make.
        self.driver.get(self.portal.url + "/schedules")
        self.wait().until(lambda d: d.find_element(By.ID, "s-not-yours").is_displayed())
        self.assertFalse(self.driver.find_element(By.ID, "s-form-panel").is_displayed())
        self.driver.delete_all_cookies()  # the class's other journey starts signed out

    def test_clerk_of_one_office_and_the_administrators_audit(self):
        _, offices = self.portal.json("GET", "/api/lookups/escritorios?q=", headers={
            "Cookie": self.portal.sign_in("rui", self.PASSWORD)[1]})
        names = {o["value"]: o["text"] for o in offices}
        self.assertIn("1", names)  # another office exists, and stays out of the clerk's sight

        # A wrong password is said on the sign-in page, tied to its fields.
        self.driver.get(self.portal.url + "/login")
        self.driver.switch_to.active_element.send_keys("ana" + Keys.TAB + "senha-errada" + Keys.ENTER)
        self.wait().until(ec.presence_of_element_located((By.ID, "login-error")))
        self.assertEqual(self.driver.find_element(By.ID, "password").get_attribute("aria-describedby"), "login-error")
        axe(self, "sign-in-refused")
        self.sign_in("ana")
        self.driver.find_element(By.CSS_SELECTOR, 'a[href="/reports/SignStockReport"]').send_keys(Keys.ENTER)
        self.wait().until(ec.presence_of_element_located((By.CSS_SELECTOR, "#f-pCodigoEscrit option")))
        self.wait().until(lambda d: d.execute_script(
            "return document.getElementById('form').dataset.pending") in (None, "0"))
        office = Select(self.driver.find_element(By.ID, "f-pCodigoEscrit"))
        self.assertEqual([(o.get_attribute("value"), o.text) for o in office.options], [("2", names["2"])])
        self.assertEqual(office.first_selected_option.get_attribute("value"), "2")
        # Enter in a field runs the report.
        self.driver.find_element(By.ID, "f-pDataBase").send_keys(Keys.ENTER)
        state = self.driver.find_element(By.ID, "run-state")
        self.wait().until(lambda d: state.text in ("Concluído", "Falhou"))
        self.assertEqual(state.text, "Concluído")
        run = re.search(r"[?&]run=([0-9a-f]+)", self.driver.current_url).group(1)

        self.restart()
        self.driver.get(self.portal.url + "/")  # the session outlives the server
        self.driver.find_element(By.LINK_TEXT, "Meus relatórios").send_keys(Keys.ENTER)
        self.wait().until(lambda d: d.find_element(By.TAG_NAME, "h1").text == "Meus relatórios")
        row = self.driver.find_element(By.XPATH, '//tr[td/a[@href="/runs/%s"]]' % run)
        self.assertIn("Concluído", row.text)
        self.assertIn("Escritório: " + names["2"], row.text)
        row.find_element(By.LINK_TEXT, "pdf").send_keys(Keys.ENTER)
        self.wait().until(lambda d: [f for f in os.listdir(self.downloads) if f.endswith(".pdf")])
        name = next(f for f in os.listdir(self.downloads) if f.endswith(".pdf"))
        with open(os.path.join(self.downloads, name), "rb") as f:
            self.assertEqual(f.read(5), b"%PDF-")

        self.driver.find_element(By.CSS_SELECTOR, "form.signout button").send_keys(Keys.ENTER)
        self.wait().until(lambda d: d.current_url.endswith("/login"))
        self.sign_in("rui")
        self.driver.find_element(By.LINK_TEXT, "Auditoria").send_keys(Keys.ENTER)
        self.wait().until(lambda d: d.find_element(By.TAG_NAME, "h1").text == "Auditoria")
        axe(self, "audit")

        def rows():
            return [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
                    for row in self.driver.find_elements(By.CSS_SELECTOR, "table.audit tbody tr")]
        done = {(cells[1], cells[3]) for cells in rows() if len(cells) >= 6 and run in cells[4]}
        self.assertEqual(done, {("ana", "Emissão"), ("ana", "Fim da emissão"), ("ana", "Download")}, rows()[:10])
        # Today's downloads of ana, then the same rows as CSV.
        today = datetime.datetime.now(ZoneInfo("America/Sao_Paulo"))
        self.driver.find_element(By.ID, "pessoa").send_keys("ana")
        Select(self.driver.find_element(By.ID, "acao")).select_by_visible_text("Download")
        self.driver.execute_script("document.getElementById('de').value = arguments[0];", today.strftime("%Y-%m-%d"))
        self.driver.find_element(By.ID, "pessoa").send_keys(Keys.ENTER)
        self.wait().until(lambda d: "acao=download" in d.current_url)
        filtered = rows()
        self.assertTrue(filtered and all(cells[1:4:2] == ["ana", "Download"] for cells in filtered), filtered)
        self.assertTrue(all(cells[0].startswith(today.strftime("%d/%m/%Y")) for cells in filtered), filtered)
        for f in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, f))
        self.driver.find_element(By.LINK_TEXT, "Baixar CSV").send_keys(Keys.ENTER)
        self.wait().until(lambda d: "auditoria.csv" in os.listdir(self.downloads))
        with open(os.path.join(self.downloads, "auditoria.csv"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), len(filtered) + 1)
        self.assertTrue(all(";ana;" in line and ";download;" in line for line in lines[1:]), lines)


if __name__ == "__main__":
    unittest.main()
