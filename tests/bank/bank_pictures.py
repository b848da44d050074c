"""Pictures and a workbook with pictures for the question bank's tests, made by Pillow and
openpyxl rather than by the program itself.

bank_pictures.py FOLDER   writes red.png, blue.jpg and green.gif, and pictures.xlsx: a sheet
                          of questions with those pictures placed over cells
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.drawing.image import Image as SheetImage
from openpyxl.drawing.spreadsheet_drawing import AnchorMarker, TwoCellAnchor
from PIL import Image, ImageDraw


def main(folder):
    def path(name):
        return os.path.join(folder, name)

    red = Image.new("RGB", (40, 30), (255, 255, 255))
    ImageDraw.Draw(red).ellipse((5, 5, 35, 25), fill=(200, 30, 30))
    red.save(path("red.png"))
    blue = Image.new("RGB", (64, 48), (30, 30, 200))
    ImageDraw.Draw(blue).rectangle((10, 10, 50, 40), fill=(250, 250, 0))
    blue.save(path("blue.jpg"), quality=90)
    Image.new("P", (20, 20), 3).save(path("green.gif"))

    book = Workbook()
    sheet = book.active
    sheet.append(["Savol", "A", "B", "C", "D", "Javob"])
    sheet.append(["Rasmdagi shakl qanday?", "Doira", "Kvadrat", "Uchburchak", None, "A"])
    sheet.append(["Qaysi biri ko'k?", "Qizil", None, "Yashil", "Sariq", "B"])

    def place(picture, anchor):
        image = SheetImage(path(picture))
        image.anchor = anchor
        sheet.add_image(image)

    # One-cell anchors: the question's picture, and option D that is a picture alone.
    place("red.png", "A2")
    place("blue.jpg", "E2")
    # A two-cell anchor from C3 (column 2, row 2, counted from 0): option B, a picture alone.
    place("blue.jpg", TwoCellAnchor(_from=AnchorMarker(col=2, row=2),
                                    to=AnchorMarker(col=3, row=4)))
    # Over the answer's column, and over the header: neither is a question's part.
    place("green.gif", "F3")
    place("green.gif", "B1")
    book.save(path("pictures.xlsx"))


if __name__ == "__main__":
    main(sys.argv[1])
