#!/usr/bin/python3
"""Writes the dBase fixtures of the dbf tests with python3-dbf, an independent
dBase writer, then damages copies the way real programs leave files behind.

Run with Debian's python (python3-dbf): /usr/bin/python3 make_fixtures.py [OUTDIR]
"""
import os
import struct
import sys

import dbf

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
os.makedirs(out, exist_ok=True)


def table(name, spec, rows, deleted=()):
    path = os.path.join(out, name)
    if os.path.exists(path):
        os.remove(path)
    t = dbf.Table(path, spec, dbf_type="db3")
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    for i in deleted:
        with t[i] as rec:
            dbf.delete(rec)
    t.close()
    # Fixed update date, so that re-running the script changes nothing.
    data = bytearray(open(path, "rb").read())
    data[1:4] = bytes([109, 12, 1])
    open(path, "wb").write(data)
    return path


def header(data):
    count, hlen, rlen = struct.unpack("<IHH", data[4:12])
    return count, hlen, rlen


def patch(src, dst, fn):
    data = bytearray(open(os.path.join(out, src), "rb").read())
    data = fn(data)
    open(os.path.join(out, dst), "wb").write(bytes(data))


def set_field(data, rec, offset, text):
    _, hlen, rlen = header(data)
    at = hlen + rec * rlen + offset
    data[at:at + len(text)] = text
    return data


# Drawers: open/closed, several sessions, a deleted record, a blank session, extra fields.
draw_spec = "DRAW_NO N(2,0); EMP_NO N(4,0); STN_NO N(4,0); START_TIME C(8); END_TIME C(8); SESSION_NO N(6,0); REMARKS C(20)"
table("DRAW09.DBF", draw_spec, [
    (1, 101, 1, "08:00:00", "20:00:00", 1233, "CLOSED"),
    (2, 102, 1, "08:00:00", "", 1234, ""),
    (1, 103, 2, "08:00:00", "", 1234, "OPEN"),
    (3, 104, 2, "08:00:00", "21:00:00", 1234, ""),
    (1, 105, 3, "08:00:00", "", 1234, ""),
    (2, 106, 3, "08:00:00", "", 1235, ""),
    dict(draw_no=4, emp_no=107, stn_no=-1),
], deleted=[4])
table("DRAWW5.DBF", draw_spec.replace("STN_NO N(4,0)", "STN_NO N(5,0)"), [(1, 101, 1, "", "", 1234, "")])
table("DRAWNOSTN.DBF", "DRAW_NO N(2,0); EMP_NO N(4,0); END_TIME C(8); SESSION_NO N(6,0)", [(1, 101, "", 1234)])

# Payments: negative and fractional amounts, a deleted record.
table("PMT0912.DBF", "BILL_NO N(10,0); PAY_TYPE N(2,0); BASE_AMT N(12,2); CURR_CODE C(3)", [
    (100, 1, 10.00, "EUR"),
    (101, -1, -5.50, "EUR"),
    (102, 1, 20.25, "USD"),
    (103, 2, 7.00, "EUR"),
    (104, 1, -3.00, "EUR"),
    (105, 1, 1000.30, "EUR"),
    (106, 1, 0.00, ""),
    (99, 1, 1.00, "EUR"),
], deleted=[5])

# Employees: trailing, only and leading blanks; blank and non-numeric numbers.
table("EMPLOYEE.DBF", "EMP_NO N(4,0); EMP_NAME C(25)", [
    (1, "ABCD"), (2, ""), (3, "LEAD"), dict(emp_name="NO NUMBER"), (5, "NOT A NUMBER"), (6, "TAB"),
])
p = os.path.join(out, "EMPLOYEE.DBF")
d = bytearray(open(p, "rb").read())
set_field(d, 2, 5, b"  LEAD")        # python3-dbf drops leading blanks on write
set_field(d, 4, 1, b"  ab")          # EMP_NO holding text
set_field(d, 5, 5, b"\t\x01 ")       # only control characters and blanks
open(p, "wb").write(bytes(d))

table("CONFIG.DBF", "SESSION_NO N(6,0); SALES_SUFX C(6); YEAR_SUFX C(2)", [(1234, "0912", "09")])

# What real programs leave behind, made from the payment file:
pay = "PMT0912.DBF"
# lower-case field names and no end-of-file byte
def lower_no_eof(d):
    _, hlen, _ = header(d)
    for at in range(32, hlen - 1, 32):
        d[at:at + 11] = bytes(d[at:at + 11]).lower()
    assert d[-1] == 0x1A
    return d[:-1]
patch(pay, "lower.dbf", lower_no_eof)
# a header count below the records present (a writer stopped before its header update)
patch(pay, "STALE.DBF", lambda d: d[:4] + struct.pack("<I", 6) + d[8:])
# a header count above the records present, no end-of-file byte, half a record at the end
def over(d):
    _, hlen, rlen = header(d)
    return d[:4] + struct.pack("<I", 50) + d[8:hlen + 8 * rlen + rlen // 2]
patch(pay, "OVER.DBF", over)
# the end-of-file byte followed by padding, with a correct header count
patch(pay, "PADDED.DBF", lambda d: d + bytes(300))
