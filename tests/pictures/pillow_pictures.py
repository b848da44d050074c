"""Pictures for the pictures tests, made by Pillow rather than Qt.

pillow_pictures.py make FOLDER   writes the pictures into FOLDER
pillow_pictures.py read FILE...  prints each file's format, width and height as Pillow reads it
"""
import os
import random
import sys

from PIL import Image, ImageDraw


def smooth_colours(size, seed):
    """Photo-like: many colours changing gently (random colours enlarged smoothly)."""
    rnd = random.Random(seed)
    small = (max(2, size[0] // 10), max(2, size[1] // 10))
    noise = bytes(rnd.randrange(256) for _ in range(small[0] * small[1] * 3))
    return Image.frombytes("RGB", small, noise).resize(size, Image.BICUBIC)


def make(folder):
    def path(name):
        return os.path.join(folder, name)

    small = Image.new("RGBA", (40, 30), (0, 0, 0, 0))
    ImageDraw.Draw(small).ellipse((5, 5, 35, 25), fill=(200, 30, 30, 255))
    small.save(path("small.png"))
    smooth_colours((64, 48), 1).save(path("small.jpg"), quality=90)
    Image.new("P", (32, 20), 3).save(path("small.gif"))
    smooth_colours((30, 20), 2).save(path("small.bmp"))

    # Taken with the camera on its side: stored 60 x 40, shown 40 x 60 (and a large one).
    exif = Image.Exif()
    exif[0x0112] = 6
    smooth_colours((60, 40), 3).save(path("turned.jpg"), exif=exif)
    smooth_colours((2400, 1600), 6).save(path("turned-big.jpg"), exif=exif)

    frames = [Image.new("RGB", (50, 40), c) for c in ((255, 0, 0), (0, 255, 0), (0, 0, 255))]
    frames[0].save(path("animated.gif"), save_all=True, append_images=frames[1:], duration=100,
                   loop=0)

    smooth_colours((3000, 2000), 4).save(path("photo.jpg"), quality=92)

    drawing = Image.new("RGB", (2500, 1000), (255, 255, 255))
    draw = ImageDraw.Draw(drawing)
    for i, colour in enumerate(((0, 0, 0), (220, 40, 40), (40, 90, 220), (30, 160, 60))):
        draw.rectangle((100 + i * 600, 100, 500 + i * 600, 900), outline=colour, width=12)
        draw.ellipse((150 + i * 600, 300, 450 + i * 600, 700), fill=colour)
        draw.line((0, 50 + i * 300, 2500, 950 - i * 300), fill=colour, width=6)
    drawing.save(path("drawing.png"))

    # Within the size but over a megabyte as PNG.
    heavy = smooth_colours((1000, 800), 5)
    heavy.putdata([(r, g, (b + i) % 256) for i, (r, g, b) in enumerate(heavy.getdata())])
    heavy.save(path("heavy.png"))


def read(files):
    for f in files:
        with Image.open(f) as im:
            im.load()
            print(im.format, im.size[0], im.size[1])


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        read(sys.argv[2:])
