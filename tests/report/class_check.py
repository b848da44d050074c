# Works out a report's figures from the raw rows (CSV files in a folder) on its own, and
# compares them with the workbook sinov wrote (read by openpyxl). Prints each difference;
# exit status 1 when there is any.
import csv, datetime, re, statistics, sys
from collections import Counter, defaultdict

import openpyxl

folder, book = sys.argv[1], sys.argv[2]


def rows(name):
    with open(f"{folder}/{name}.csv", newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


topics = [r[0] for r in rows("tema")]
names = {int(r[0]): (r[1] + " " + r[2]).strip() for r in rows("users")}
per_topic_questions = Counter(r[1] for r in rows("questions"))
known_questions = {int(r[0]) for r in rows("questions")}
attempts = [dict(id=int(r[0]), user=int(r[1]), topic=r[2], degree=int(r[3]), questions=int(r[4]),
                 started=datetime.datetime.fromisoformat(r[5]),
                 finished=datetime.datetime.fromisoformat(r[6])) for r in rows("attempts")]
answers = [(int(r[0]), int(r[1]), r[2], r[3] == "1") for r in rows("answers")]
records = [(int(r[0]), r[1], int(r[2])) for r in rows("records")]

for t in [a["topic"] for a in attempts] + [r[1] for r in records]:
    if t not in topics:
        topics.append(t)

# Each attempt accounts for one records row of the same student, topic and score.
left = Counter((a["user"], a["topic"], a["degree"]) for a in attempts)
results = []
for user, topic, degree in records:
    if left[(user, topic, degree)] > 0:
        left[(user, topic, degree)] -= 1
        continue
    n = per_topic_questions[topic]
    results.append(dict(id=None, user=user, topic=topic, pct=degree * 100 / n if n else None,
                        finished=None, seconds=None, degree=degree, n=n))
for a in sorted(attempts, key=lambda a: (a["finished"], a["id"])):
    results.append(dict(id=a["id"], user=a["user"], topic=a["topic"],
                        pct=a["degree"] * 100 / a["questions"] if a["questions"] else None,
                        finished=a["finished"],
                        seconds=(a["finished"] - a["started"]).total_seconds(),
                        degree=a["degree"], n=a["questions"]))

problems = []


def near(a, b):
    if a is None or b is None:
        return a is None and b is None
    return abs(a - b) < 1e-9


def same(what, got, want):
    if isinstance(want, float) or isinstance(got, float):
        ok = near(got, want)
    else:
        ok = got == want
    if not ok:
        problems.append(f"{what}: workbook {got!r}, worked out {want!r}")


wb = openpyxl.load_workbook(book)


def sheet(name):
    return [[c.value for c in row] for row in wb[name].iter_rows(min_row=2)]


# Topics.
got = sheet("Mavzular")
same("topics", [r[0] for r in got], topics)
for row in got:
    mine = [r for r in results if r["topic"] == row[0]]
    pcts = [r["pct"] for r in mine if r["pct"] is not None]
    share = lambda v: None if v is None else v / 100
    same(f"{row[0]} attempts", row[1], len(mine))
    same(f"{row[0]} students", row[2], len({r["user"] for r in mine}))
    same(f"{row[0]} mean", row[3], share(statistics.mean(pcts)) if pcts else None)
    same(f"{row[0]} median", row[4], share(statistics.median(pcts)) if pcts else None)
    same(f"{row[0]} lowest", row[5], share(min(pcts)) if pcts else None)
    same(f"{row[0]} highest", row[6], share(max(pcts)) if pcts else None)

# Students: by (student, topic); results are in time order, undated first.
want = {}
for r in results:
    name = names.get(r["user"]) or f"#{r['user']}"
    s = want.setdefault((name, r["user"], r["topic"]), dict(n=0, best=None))
    s["n"] += 1
    if r["pct"] is not None and (s["best"] is None or r["pct"] > s["best"]):
        s["best"] = r["pct"]
    s["last"], s["at"], s["seconds"] = r["pct"], r["finished"], r["seconds"]
got = sheet("O'quvchilar")
same("student rows", len(got), len(want))
by_name = defaultdict(list)
for key, s in want.items():
    by_name[(key[0], key[2])].append(s)
for row in got:
    s = by_name[(row[0], row[1])].pop(0)
    same(f"{row[0]}/{row[1]} attempts", row[2], s["n"])
    same(f"{row[0]}/{row[1]} best", row[3], None if s["best"] is None else s["best"] / 100)
    same(f"{row[0]}/{row[1]} last", row[4], None if s["last"] is None else s["last"] / 100)
    same(f"{row[0]}/{row[1]} last date", row[5], s["at"])
    same(f"{row[0]}/{row[1]} seconds", row[6], s["seconds"])

# Questions: right share, the most chosen wrong option, the discrimination index.
topic_of = {r["id"]: r["topic"] for r in results if r["id"] is not None}
pct_of = {r["id"]: r["pct"] for r in results if r["id"] is not None}
top, bottom = set(), set()
for t in topics:
    ranked = sorted((i for i in topic_of if topic_of[i] == t and pct_of[i] is not None),
                    key=lambda i: (-pct_of[i], i))
    g = int(0.27 * len(ranked) + 0.5)
    top |= set(ranked[:g])
    bottom |= set(ranked[len(ranked) - g:]) if g else set()
tally = defaultdict(lambda: dict(n=0, right=0, wrong=Counter(), tn=0, tr=0, bn=0, br=0))
for attempt, question, chosen, correct in answers:
    if attempt not in topic_of:
        continue
    q = tally[(topic_of[attempt], question)]
    q["n"] += 1
    q["right"] += correct
    if not correct and chosen:
        q["wrong"][chosen] += 1
    if attempt in top:
        q["tn"] += 1
        q["tr"] += correct
    if attempt in bottom:
        q["bn"] += 1
        q["br"] += correct
got = sheet("Savollar")
same("question rows", len(got), len(tally))
shares = [row[6] for row in got]
same("worst first", shares, sorted(shares))
for row in got:
    q = tally[(row[0], row[1])]
    what = f"{row[0]} #{row[1]}"
    same(what + " deleted", row[3] == "ha", row[1] not in known_questions)
    same(what + " answers", row[4], q["n"])
    same(what + " right", row[5], q["right"])
    same(what + " share", row[6], q["right"] / q["n"])
    most = max(q["wrong"].values(), default=0)
    same(what + " wrong", row[7] or "", min((c for c, k in q["wrong"].items() if k == most),
                                             default=""))
    same(what + " wrong times", row[8], most)
    d = q["tr"] / q["tn"] - q["br"] / q["bn"] if q["tn"] and q["bn"] else None
    same(what + " discrimination", row[9], d)

# Each class's register: its students with an account in a register's order (numbers in names
# by their value), a column per topic its students have results in, the grade of each one's
# last result (results are in time order): the stored one, else the topic's scale's, else none.
def register_key(text):
    return [int(t) if t.isdigit() else t.casefold() for t in re.split(r"(\d+)", text)]


accounts = {int(r[0]): r for r in rows("users")}
stored = {int(r[0]): int(r[1]) for r in rows("grades")}
scales = {r[0]: tuple(int(x) for x in r[1:4]) for r in rows("grading")}


def grade_of(r):
    if r["id"] in stored:
        return stored[r["id"]]
    scale = scales.get(r["topic"])
    n = r["n"]
    if scale is None or not n:
        return None
    for g, p in zip((5, 4, 3), scale):
        if r["degree"] * 100 >= p * n:
            return g
    return 2


class_rows = sorted(rows("classes"), key=lambda r: register_key(r[1]))
members = defaultdict(set)
for c, u in rows("members"):
    if int(u) in accounts:
        members[int(c)].add(int(u))
last = {}
for r in results:
    last[(r["user"], r["topic"])] = r
for cid, name in class_rows:
    who = sorted(members[int(cid)], key=lambda u: (register_key(accounts[u][2]),
                                                   register_key(accounts[u][1]), u))
    columns = [t for t in topics if any((u, t) in last for u in who)]
    want = [["Familiya", "Ism", "Login"] + columns]
    for u in who:
        grades = [grade_of(last[(u, t)]) if (u, t) in last else None for t in columns]
        want.append([accounts[u][2], accounts[u][1], accounts[u][3]] + grades)
    sheet_name = "Sinf jurnali " + name
    if sheet_name not in wb.sheetnames:
        problems.append(f"no sheet {sheet_name!r}: {wb.sheetnames}")
        continue
    got = [[c.value for c in row] for row in wb[sheet_name].iter_rows()]
    same(sheet_name + " rows", len(got), len(want))
    for g, w in zip(got, want):
        same(f"{sheet_name} {w[0]}", g, w)
same("sheets", wb.sheetnames[4:], ["Sinf jurnali " + r[1] for r in class_rows])

for p in problems[:40]:
    print(p)
print(f"{len(results)} results, {len(tally)} questions, {len(problems)} differences")
sys.exit(1 if problems else 0)
