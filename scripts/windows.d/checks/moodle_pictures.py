# Pictures in a Moodle XML question file, made by Pillow, for the pictures check
# (bank_pictures.sh), and the pictures a file keeps as mdbtools reads it.
#
#   moodle_pictures.py make FOLDER
#       writes FOLDER/rasmlar.xml
#   moodle_pictures.py compare LINUX.mdb WINDOWS.mdb
#       compares the two files' pictures (question, part, format, width, height, bytes) and
#       prints a line for each that differs, each of the question file's pictures missing, and
#       each small enough to be kept as it came that has other bytes; fails on any
import base64, csv, io, os, random, subprocess, sys
from urllib.parse import quote

from PIL import Image, ImageDraw

csv.field_size_limit(1 << 30)


def encoded(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


def drawing(size):
    image = Image.new("RGB", size, (255, 255, 255))
    draw = ImageDraw.Draw(image)
    w, h = size
    draw.polygon([(w // 10, h * 9 // 10), (w // 2, h // 10), (w * 9 // 10, h * 9 // 10)],
                 outline=(20, 20, 160), width=max(1, w // 100))
    draw.ellipse((w // 3, h // 3, w * 2 // 3, h * 2 // 3), fill=(200, 30, 30))
    return image


def photo(size, seed):
    # Many colours changing gently: small noise enlarged smoothly.
    rnd = random.Random(seed)
    small = (max(2, size[0] // 12), max(2, size[1] // 12))
    noise = bytes(rnd.randrange(256) for _ in range(small[0] * small[1] * 3))
    return Image.frombytes("RGB", small, noise).resize(size, Image.BICUBIC)


# Questions: text, options (None: a picture alone, here the right one), and each part's picture:
# its bytes; how the file carries it, "file" beside the text (by that name) or "data" as a data:
# URI (of that type); and whether it is small enough to be kept as it came (else scaled down).
def questions():
    png = encoded(drawing((120, 90)), "PNG")
    jpeg = encoded(photo((64, 48), 1), "JPEG", quality=90)
    gif = encoded(Image.new("P", (32, 20), 3), "GIF")
    big_png = encoded(drawing((2400, 1200)), "PNG")
    big_jpeg = encoded(photo((2000, 1800), 2), "JPEG", quality=92)
    return [
        ("Qaysi shakl? ўқ", ["Uchburchak", None, "Doira", "Kvadrat"],
         {"question": (png, "file", "uchburchak ўқ.png", True), "b": (jpeg, "file", "rasm.jpg", True)}),
        ("Bayroq rangi?", ["Koʻk", "Yashil", "Oq", "Qizil"],
         {"question": (gif, "data", "image/gif", True), "d": (big_jpeg, "file", "katta.jpg", False)}),
        ("Chizma qaysi?", ["A", "B", "C", "D"],
         {"question": (big_png, "data", "image/png", False)}),
    ]


def make(folder):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<quiz>"]

    def part(tag, attrs, text, picture):
        files = ""
        if picture:
            data, how, name, _ = picture
            b64 = base64.b64encode(data).decode()
            if how == "file":
                src = "@@PLUGINFILE@@/" + quote(name)
                files = f'<file name="{name}" path="/" encoding="base64">{b64}</file>'
            else:
                src = f"data:{name};base64,{b64}"
            text = f'<p>{text}</p><img src="{src}" alt="">'
        out.append(f'<{tag}{attrs} format="html"><text><![CDATA[{text}]]></text>{files}</{tag}>')

    for text, options, pics in questions():
        out.append('<question type="multichoice">')
        part("questiontext", "", text, pics.get("question"))
        for i, option in enumerate(options):
            pic = pics.get("abcd"[i])
            part("answer", f' fraction="{100 if i == 1 else 0}"', option or "", pic)
        out.append("</question>")
    out.append("</quiz>")
    with open(os.path.join(folder, "rasmlar.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def table(mdb, name):
    run = subprocess.run(["mdb-export", "-b", "hex", mdb, name], capture_output=True)
    if run.returncode != 0:
        print(f"mdb-export could not read {name} of {mdb}: {run.stderr.decode(errors='replace').strip()}")
        return []
    return list(csv.DictReader(io.StringIO(run.stdout.decode("utf-8"))))


def stored(mdb):
    ids = {r["id"]: r["question"] for r in table(mdb, "Mytable")}
    lines = []
    for r in table(mdb, "sinov_pictures"):
        lines.append((ids.get(r["question_id"], "?" + r["question_id"]), r["part"], r["format"],
                      r["width"], r["height"], r["data"].upper()))
    return sorted(lines)


def check(mdb, name):
    """The pictures of `mdb`, and whether each of the question file's is there as it should be."""
    lines, ok = stored(mdb), True
    for text, _, pics in questions():
        for part, (data, _, _, kept) in pics.items():
            found = [l for l in lines if l[0] == text and l[1] == part]
            if not found:
                print(f"{name}: no picture for {text} / {part}")
                ok = False
            elif kept and found[0][5] != data.hex().upper():
                print(f"{name}: the picture of {text} / {part} is not kept as it came")
                ok = False
    return lines, ok


def compare(linux_mdb, windows_mdb):
    linux, ok_linux = check(linux_mdb, "Linux")
    windows, ok_windows = check(windows_mdb, "Windows")
    ok = ok_linux and ok_windows
    brief = lambda l: f"{l[2]} {l[3]}x{l[4]}, {len(l[5]) // 2} bytes" if l else "none"
    for key in sorted({l[:2] for l in linux} | {l[:2] for l in windows}):
        a = next((l for l in linux if l[:2] == key), None)
        b = next((l for l in windows if l[:2] == key), None)
        if a != b:
            same = " (other bytes)" if a and b and a[2:5] == b[2:5] and len(a[5]) == len(b[5]) else ""
            print(f"{key[0]} / {key[1]}: {brief(a)} on Linux, {brief(b)} on Windows{same}")
            ok = False
    return ok


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        sys.exit(0 if compare(sys.argv[2], sys.argv[3]) else 1)
