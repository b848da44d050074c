# A class for the report check (bank_and_report.sh): students, attempts with their answers over
# the topic's questions, one undated result, as CSV files sinov-db imports.
#
#   class_tables.py FOLDER TOPIC      (FOLDER holds questions.csv, the Mytable export)
import csv, sys
out, topic = sys.argv[1], sys.argv[2]
qs = [r for r in csv.DictReader(open(f"{out}/questions.csv", encoding="utf-8")) if r["tema"] == topic]
names = [("Ali", "Valiyev"), ("Гулнора", "Каримова"), ("Bobur", "Oʻrinboyev"), ("Dilnoza", "Rahimova")]
def table(name, header, rows):
    with open(f"{out}/{name}.csv", "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(header)
        w.writerows(rows)
# Ids are the database's own (AutoNumber): a new file gives 1, 2, ... in this order.
table("users", ["login", "parol", "firstname", "lastname"],
      [(f"u{i + 1}", "", a, b) for i, (a, b) in enumerate(names)])
attempts, answers, records = [], [], []
for n in range(10):
    user, right = n % 4 + 1, 0
    for k, q in enumerate(qs):
        correct = (n * 3 + k * 2) % 7 < 4
        chosen = q["answer"] if correct else next(o for o in (q["a"], q["b"], q["c"], q["d"]) if o != q["answer"])
        answers.append((n + 1, q["id"], k + 1, chosen, "true" if correct else "false"))
        right += correct
    day = 10 + n // 4
    attempts.append((user, topic, right, len(qs), f"2024-05-{day} 09:{n:02d}:00",
                     f"2024-05-{day} 09:{n + 5:02d}:30", "true" if n == 3 else "false", "PC-1"))
    records.append((user, topic, right))
records.append((2, topic, 1))
table("sinov_attempts", ["user_id", "tema", "degree", "questions", "started", "finished",
                         "timed_out", "computer"], attempts)
table("sinov_answers", ["attempt_id", "question_id", "position", "chosen", "correct"], answers)
table("records", ["user_id", "tema", "degree"], records)
