// The Python-UNO program that the office readers keep running beside the
// indexer. It starts the office program headless with a private profile and
// reads one document per request; the readers lay the text out themselves.
//
// Requests on standard input: "<kind> <length>\n<path bytes>", kind one of
// word, excel, powerpoint. Replies on standard output, one record a line,
// texts as "<tag> <length>\n<bytes>":
//   X text (a Word document's text, a shape's text)
//   S sheet name (a new sheet), C cell value, R (end of a row)
//   P (a new slide)
//   F failure message (the document could not be read)
//   E (end of the reply)
// On start it prints "READY <office pid>", or an F record and ends. It ends
// when standard input closes (closing the office), and with code 3 when the
// office program is gone, so that the caller starts both again.
#include "readers/OfficeProcess.h"

namespace fulltext {

const char* const kOfficeHelperScript = R"PY(
import os, subprocess, sys, time

office, profile_dir = sys.argv[1], sys.argv[2]
out = sys.stdout.buffer
inp = sys.stdin.buffer


def record(tag, data=None):
    if data is None:
        out.write(tag.encode() + b"\n")
    else:
        if isinstance(data, str):
            data = data.encode("utf-8", "replace")
        out.write(b"%s %d\n" % (tag.encode(), len(data)) + data)


try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
    from com.sun.star.lang import DisposedException
except Exception as e:  # no Python-UNO bridge
    record("F", "Python-UNO is not installed: %s" % e)
    out.flush()
    sys.exit(2)


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


pipe = "lookwise-office-%d-%d" % (os.getpid(), int(time.time() * 1000))
connect = "pipe,name=%s;urp;StarOffice.ComponentContext" % pipe


def start_office():
    args = [office, "-env:UserInstallation=" + uno.systemPathToFileUrl(profile_dir),
            "--headless", "--invisible", "--nologo", "--norestore", "--nodefault",
            "--nofirststartwizard", "--nolockcheck", "--accept=" + connect]
    for attempt in range(3):
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + 120
        while time.time() < deadline:
            try:
                ctx = resolver.resolve("uno:" + connect)
                return proc, ctx
            except NoConnectException:
                if proc.poll() is not None:
                    break  # a new profile makes the office restart once (code 81)
                time.sleep(0.05)
        if proc.poll() is None:
            proc.kill()
            raise RuntimeError("the office program does not answer")
    raise RuntimeError("the office program ended at start (code %s)" % proc.returncode)


try:
    proc, ctx = start_office()
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
except Exception as e:
    record("F", str(e))
    out.flush()
    sys.exit(2)

out.write(b"READY %d\n" % proc.pid)
out.flush()

load_props = (prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0),
              prop("UpdateDocMode", 0), prop("AsTemplate", False), prop("Silent", True))


def text_of(value):
    if isinstance(value, float):
        if value == int(value) and abs(value) < 1e15:
            return "%d" % int(value)
        return repr(value)
    return str(value)


def read_word(doc):
    if not hasattr(doc, "getText"):
        raise ValueError("not a text document")
    record("X", doc.getText().getString())


def read_excel(doc):
    if not hasattr(doc, "getSheets"):
        raise ValueError("not a spreadsheet")
    sheets = doc.getSheets()
    for i in range(sheets.getCount()):
        sheet = sheets.getByIndex(i)
        record("S", sheet.getName())
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        end = cursor.getRangeAddress()
        rows = sheet.getCellRangeByPosition(0, 0, end.EndColumn, end.EndRow).getDataArray()
        for row in rows:
            for value in row:
                if value != "":
                    record("C", text_of(value))
            record("R")


def shape_texts(shape):
    if shape.supportsService("com.sun.star.drawing.GroupShape"):
        for j in range(shape.getCount()):
            yield from shape_texts(shape.getByIndex(j))
    elif hasattr(shape, "getString"):
        yield shape.getString()


def read_powerpoint(doc):
    if not hasattr(doc, "getDrawPages"):
        raise ValueError("not a presentation")
    pages = doc.getDrawPages()
    for i in range(pages.getCount()):
        record("P")
        page = pages.getByIndex(i)
        for j in range(page.getCount()):
            for text in shape_texts(page.getByIndex(j)):
                record("X", text)


def container_read_as_text(path, doc):
    """A binary office file (compound file or zip package) that the office
    could only take as plain text is damaged: its 'text' would be noise."""
    try:
        with open(path, "rb") as f:
            magic = f.read(4)
    except OSError:
        return False
    if magic not in (b"\xd0\xcf\x11\xe0", b"PK\x03\x04"):
        return False
    for arg in doc.getArgs():
        if arg.Name == "FilterName":
            return arg.Value.startswith("Text")
    return False


readers = {"word": read_word, "excel": read_excel, "powerpoint": read_powerpoint}

while True:
    line = inp.readline()
    if not line:
        break
    kind, length = line.decode().split()
    path = inp.read(int(length)).decode("utf-8", "surrogateescape")
    doc = None
    try:
        url = uno.systemPathToFileUrl(path)
        doc = desktop.loadComponentFromURL(url, "_blank", 0, load_props)
        if doc is None:
            record("F", "the document could not be loaded (damaged, or protected by a password)")
        elif container_read_as_text(path, doc):
            record("F", "the document is damaged")
        else:
            readers[kind](doc)
    except DisposedException:
        sys.exit(3)
    except Exception as e:
        if proc.poll() is not None:
            sys.exit(3)
        message = getattr(e, "Message", "") or str(e)
        record("F", message.split(" at ./")[0])
    finally:
        if doc is not None:
            try:
                doc.close(True)
            except Exception:
                try:
                    doc.dispose()
                except Exception:
                    pass
    record("E")
    out.flush()

try:
    desktop.terminate()
except Exception:
    pass
try:
    proc.wait(timeout=10)
except Exception:
    proc.kill()
)PY";

}  // namespace fulltext
