# A workbook's sheets and cells as lines of text, for comparing two workbooks (bank_and_report.sh):
# per sheet its frozen panes, filter and header boldness; per cell its value's type and format.
#
#   workbook_cells.py BOOK.xlsx
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for ws in book.worksheets:
    print("sheet", ws.title, ws.freeze_panes, ws.auto_filter.ref, [c.font.b for c in ws[1]])
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(c.coordinate, type(c.value).__name__, repr(c.value), c.number_format)
