# Makes the office documents of the reader tests with LibreOffice: a text,
# a table and a small outline saved in each format the readers take, the
# text as a PDF of three pages, and documents protected by a password.
# Usage: make_office_documents.py OFFICE PROFILE_FOLDER OUT_FOLDER
import os, subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

office, profile, out = sys.argv[1], sys.argv[2], sys.argv[3]


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def url(name):
    return uno.systemPathToFileUrl(os.path.join(out, name))


pipe = "lookwise-test-%d" % os.getpid()
args = [office, "-env:UserInstallation=" + uno.systemPathToFileUrl(profile), "--headless", "--norestore",
        "--nologo", "--nodefault", "--accept=pipe,name=%s;urp;" % pipe]
proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
deadline = time.time() + 180
while True:
    try:
        ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        break
    except NoConnectException:
        if time.time() > deadline:
            sys.exit("office did not start")
        if proc.poll() is not None:  # a new profile makes it restart once
            proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        time.sleep(0.05)
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

try:
    with open(os.path.join(out, "memo.txt"), "w") as f:
        f.write("Alpha zebra line\nSecond paragraph quokka\n")
    with open(os.path.join(out, "budget.csv"), "w") as f:
        f.write("name,count\nkiwi,3\n,\nmango,4.5\n")
    with open(os.path.join(out, "slides.fodp"), "w") as f:
        frame = ('<draw:frame svg:x="2cm" svg:y="%dcm" svg:width="20cm" svg:height="3cm"><draw:text-box>'
                 '<text:p>%s</text:p></draw:text-box></draw:frame>')
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
                'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
                'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
                'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
                'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">'
                '<office:body><office:presentation>'
                '<draw:page draw:name="one">' + frame % (2, "First slide walrus") + frame % (6, "bullet narwhal") +
                '</draw:page><draw:page draw:name="two">' + frame % (2, "Second slide pelican") +
                '</draw:page></office:presentation></office:body></office:document>')

    saves = {
        "memo.txt": [("memo.doc", "MS Word 97"), ("memo.docx", "MS Word 2007 XML"), ("memo.rtf", "Rich Text Format"),
                     ("memo.odt", "writer8")],
        "budget.csv": [("budget.xls", "MS Excel 97"), ("budget.xlsx", "Calc MS Excel 2007 XML"),
                       ("budget.ods", "calc8")],
        "slides.fodp": [("slides.ppt", "MS PowerPoint 97"), ("slides.pptx", "Impress MS PowerPoint 2007 XML"),
                        ("slides.odp", "impress8")],
    }
    locked = {"memo.txt": ("locked.doc", "MS Word 97"), "budget.csv": ("locked.xls", "MS Excel 97"),
              # The PowerPoint filters write no password; an encrypted
              # presentation of the office's own format, named .ppt, stands
              # in (the office tells formats by content).
              "slides.fodp": ("locked.ppt", "impress8")}
    for source, targets in saves.items():
        load = (prop("Hidden", True),)
        if source.endswith(".csv"):
            load += (prop("FilterName", "Text - txt - csv (StarCalc)"), prop("FilterOptions", "44,34,76,1"))
        doc = desktop.loadComponentFromURL(url(source), "_blank", 0, load)
        for name, flt in targets:
            doc.storeToURL(url(name), (prop("FilterName", flt),))
        name, flt = locked[source]
        doc.storeToURL(url(name), (prop("FilterName", flt), prop("Password", "secret")))
        doc.close(True)

    # Three pages, one paragraph each, for the PDF.
    doc = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, (prop("Hidden", True),))
    text = doc.getText()
    cursor = text.createTextCursor()
    pages = ["First page ibis", "Second page jackal", "Third page koala"]
    for i, words in enumerate(pages):
        if i > 0:
            text.insertControlCharacter(cursor, 0, False)  # PARAGRAPH_BREAK
            cursor.BreakType = uno.Enum("com.sun.star.style.BreakType", "PAGE_BEFORE")
        text.insertString(cursor, words, False)
    doc.storeToURL(url("pages.pdf"), (prop("FilterName", "writer_pdf_Export"),))
    doc.close(True)
finally:
    try:
        desktop.terminate()
    except Exception:
        pass
    try:
        proc.wait(timeout=20)
    except Exception:
        proc.kill()
