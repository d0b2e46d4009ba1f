# Makes the documents of the office reader benchmark with LibreOffice:
# COUNT .doc (a few paragraphs), COUNT .xls (two sheets of 30 rows), COUNT
# .ppt (five slides) and COUNT .pdf (five pages), each with words of its
# own, in OUT/doc, OUT/xls, OUT/ppt and OUT/pdf.
# Usage: make_office_bench_documents.py OFFICE PROFILE OUT COUNT
import os, random, subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

office, profile, out, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
rnd = random.Random(18)
WORDS = ("report budget invoice meeting project draft summary quarter review notes letter schedule travel "
         "contract proposal design module function buffer index search folder window table column harbor "
         "lantern meadow orchard pebble quarry ribbon saddle timber velvet walnut yonder zephyr").split()


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def words(n):
    return " ".join(rnd.choice(WORDS) for _ in range(n))


pipe = "lookwise-bench-%d" % os.getpid()
args = [office, "-env:UserInstallation=" + uno.systemPathToFileUrl(profile), "--headless", "--norestore",
        "--nologo", "--nodefault", "--accept=pipe,name=%s;urp;" % pipe]
proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
while True:
    try:
        ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        break
    except NoConnectException:
        if proc.poll() is not None:
            proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        time.sleep(0.05)
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
hidden = (prop("Hidden", True),)
for sub in ("doc", "xls", "ppt", "pdf"):
    os.makedirs(os.path.join(out, sub), exist_ok=True)


def store(doc, sub, name, flt):
    doc.storeToURL(uno.systemPathToFileUrl(os.path.join(out, sub, name)), (prop("FilterName", flt),))


page_break = uno.Enum("com.sun.star.style.BreakType", "PAGE_BEFORE")
for i in range(count):
    # Word document and the PDF: paragraphs, the PDF's on five pages.
    doc = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, hidden)
    text = doc.getText()
    cursor = text.createTextCursor()
    for p in range(5):
        if p > 0:
            text.insertControlCharacter(cursor, 0, False)
            cursor.BreakType = page_break
        text.insertString(cursor, "doc%d page%d %s" % (i, p, words(120)), False)
    store(doc, "pdf", "paper%03d.pdf" % i, "writer_pdf_Export")
    store(doc, "doc", "memo%03d.doc" % i, "MS Word 97")
    doc.close(True)

    # Workbook: two sheets of 30 rows and 4 columns.
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, hidden)
    sheets = doc.getSheets()
    sheets.insertNewByName("second", 1)
    for s in range(2):
        sheet = sheets.getByIndex(s)
        rows = tuple((words(1), words(2), float(rnd.randint(1, 9999)), "book%d" % i) for _ in range(30))
        sheet.getCellRangeByPosition(0, 0, 3, 29).setDataArray(rows)
    store(doc, "xls", "book%03d.xls" % i, "MS Excel 97")
    doc.close(True)

    # Presentation: five slides with a title and a text box each.
    doc = desktop.loadComponentFromURL("private:factory/simpress", "_blank", 0, hidden)
    pages = doc.getDrawPages()
    while pages.getCount() < 5:
        pages.insertNewByIndex(pages.getCount())
    for p in range(5):
        page = pages.getByIndex(p)
        shape = doc.createInstance("com.sun.star.drawing.TextShape")
        page.add(shape)
        shape.setString("deck%d slide%d %s" % (i, p, words(40)))
    store(doc, "ppt", "deck%03d.ppt" % i, "MS PowerPoint 97")
    doc.close(True)

try:
    desktop.terminate()
except Exception:
    pass
try:
    proc.wait(timeout=20)
except Exception:
    proc.kill()
