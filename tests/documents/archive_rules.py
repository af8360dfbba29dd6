"""The rules of PDF/A-2b that can be checked without a validator, read
from qpdf's JSON view of a document:

  - the header's second line is a comment of four bytes above 127;
  - the trailer has /ID, two equal 16-byte strings, and no /Encrypt;
  - the catalog's /Metadata is an uncompressed XMP stream that parses, with
    pdfaid:part 2 and pdfaid:conformance B, and says what /Info says
    (title, author, creator, producer, both dates);
  - an output intent GTS_PDFA1 carries an embedded RGB ICC profile;
  - every font descriptor holds its font file;
  - nothing anywhere names JavaScript, actions that leave the document,
    encryption, transparency or embedded files.

archive_problems(pdf) returns the rules broken, in Portuguese.
"""
import base64
import json
import re
import subprocess
import xml.etree.ElementTree as ET

NS = {
    "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
    "dc": "http://purl.org/dc/elements/1.1/",
    "xmp": "http://ns.adobe.com/xap/1.0/",
    "pdf": "http://ns.adobe.com/pdf/1.3/",
    "pdfaid": "http://www.aiim.org/pdfa/ns/id/",
}
FORBIDDEN_KEYS = {"/JS", "/JavaScript", "/AA", "/OpenAction", "/URI", "/Launch", "/GoToR",
                  "/Encrypt", "/SMask", "/CA", "/ca", "/Group", "/EmbeddedFiles", "/AF"}


def load(pdf):
    result = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                             "--decode-level=generalized", pdf, "-"], capture_output=True, check=True)
    objects = json.loads(result.stdout)["qpdf"][1]
    return objects


def text(value):
    """A PDF string from qpdf's JSON ("u:..." text or "b:..." bytes) as text."""
    if isinstance(value, str) and value.startswith("u:"):
        return value[2:]
    if isinstance(value, str) and value.startswith("b:"):
        return bytes.fromhex(value[2:]).decode("latin-1")
    return None


def iso_date(pdf_date):
    """D:YYYYMMDDHHmmSS+HH'mm' as YYYY-MM-DDThh:mm:ss+hh:mm."""
    m = re.fullmatch(r"D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)([+-])(\d\d)'(\d\d)'", pdf_date or "")
    if not m:
        return None
    g = m.groups()
    return f"{g[0]}-{g[1]}-{g[2]}T{g[3]}:{g[4]}:{g[5]}{g[6]}{g[7]}:{g[8]}"


def walk(value):
    """Every dictionary in a value, nested ones included."""
    if isinstance(value, dict):
        yield value
        for v in value.values():
            yield from walk(v)
    elif isinstance(value, list):
        for v in value:
            yield from walk(v)


def xmp_values(packet):
    """The XMP packet's properties that /Info mirrors, and its pdfaid."""
    root = ET.fromstring(packet)
    found = {}
    for description in root.iter(f"{{{NS['rdf']}}}Description"):
        for tag, key in (("dc:title", "/Title"), ("dc:creator", "/Author")):
            element = description.find(f"{tag}//rdf:li", NS)
            if element is not None:
                found[key] = element.text or ""
        for tag, key in (("xmp:CreatorTool", "/Creator"), ("pdf:Producer", "/Producer"),
                         ("xmp:CreateDate", "/CreationDate"), ("xmp:ModifyDate", "/ModDate"),
                         ("pdfaid:part", "part"), ("pdfaid:conformance", "conformance")):
            element = description.find(tag, NS)
            if element is not None:
                found[key] = element.text or ""
    return found


def archive_problems(pdf):
    problems = []
    with open(pdf, "rb") as f:
        head = f.read(32)
    lines = head.split(b"\n")
    if not re.fullmatch(rb"%PDF-1\.[4-7]", lines[0]) or len(lines) < 2 or \
            len(lines[1]) < 5 or lines[1][0:1] != b"%" or any(b < 128 for b in lines[1][1:5]):
        problems.append("cabeçalho sem a linha de comentário binário")

    objects = load(pdf)
    trailer = objects["trailer"]["value"]

    def resolve(value):
        if isinstance(value, str) and value.endswith(" R"):
            return objects.get("obj:" + value, {})
        return {"value": value}

    ids = trailer.get("/ID") or []
    if len(ids) != 2 or ids[0] != ids[1] or len(text(ids[0]) or "") != 16:
        problems.append(f"/ID ausente ou malformado: {ids}")
    if "/Encrypt" in trailer:
        problems.append("documento cifrado")

    catalog = resolve(trailer["/Root"]).get("value", {})
    info = resolve(trailer.get("/Info")).get("value", {})
    metadata = resolve(catalog.get("/Metadata")).get("stream")
    if not metadata:
        problems.append("catálogo sem /Metadata")
    elif metadata["dict"].get("/Subtype") != "/XML" or "/Filter" in metadata["dict"]:
        problems.append("/Metadata não é um fluxo XML sem compressão")
    else:
        try:
            xmp = xmp_values(base64.b64decode(metadata["data"]))
        except ET.ParseError as error:
            problems.append(f"XMP ilegível: {error}")
            xmp = {}
        if xmp and (xmp.get("part"), xmp.get("conformance")) != ("2", "B"):
            problems.append(f"pdfaid diferente de 2/B: {xmp.get('part')}/{xmp.get('conformance')}")
        for key in ("/Title", "/Author", "/Creator", "/Producer", "/CreationDate", "/ModDate"):
            said = text(info.get(key))
            if key.endswith("Date") and said is not None:
                said = iso_date(said) or f"(data malformada: {said})"
            if xmp and said != xmp.get(key):
                problems.append(f"{key}: /Info diz {said!r}, o XMP diz {xmp.get(key)!r}")
        if xmp and not info.get("/Title"):
            problems.append("documento sem título")

    intents = [i for i in catalog.get("/OutputIntents", []) if i.get("/S") == "/GTS_PDFA1"]
    profile = resolve(intents[0].get("/DestOutputProfile")).get("stream") if intents else None
    if not profile:
        problems.append("sem intenção de saída GTS_PDFA1 com perfil ICC embutido")
    else:
        icc = base64.b64decode(profile["data"])
        if profile["dict"].get("/N") != 3 or icc[36:40] != b"acsp" or icc[16:20] != b"RGB ":
            problems.append("o perfil da intenção de saída não é um perfil ICC RGB")

    for name, entry in objects.items():
        value = entry.get("value", entry.get("stream", {}).get("dict"))
        for dictionary in walk(value):
            named = FORBIDDEN_KEYS.intersection(dictionary)
            if named:
                problems.append(f"{name} contém {sorted(named)}")
            if dictionary.get("/Type") == "/FontDescriptor" and not any(
                    k in dictionary for k in ("/FontFile", "/FontFile2", "/FontFile3")):
                problems.append(f"{name}: fonte sem o programa embutido")
    return problems
