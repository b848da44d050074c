# Sourced by bench/run: a school's class lists taken in with their login slips.

# school_lists DIR: 1,000 students in 30 classes, "1-A" to "10-V", a CSV list a class named
# after it, the names in both alphabets (the logins then come from transliteration, and
# namesakes in other classes get numbered ones).
school_lists() {
  local dir=$1 grade letter k
  local -a last=(Abdullayev Karimov "Qo'chqorov" Oʻrinboyev Rahimov Yusupov Sobirov Toshpoʻlatov
    Nazarov Xolmatov Hamidov Mirzayev Ergashev Tursunov Aliyev Boboyev Sultonov Umarov
    "Jo'rayev" Normatov Ismoilov Gʻaniyev Тошматов Иванов Цой Чориев Ҳасанов Ғафуров Шукуров
    Эргашев Юсупов Қодиров Раҳимов Ёқубов Назаров Ўринбоев Щербаков Мирзаев Хасанов Собиров)
  local -a first=(Madina Jasur "G'ayrat" Gʻulom Dilnoza Bobur Malika Sardor Nigora Otabek
    Shahnoza Sherzod Zarina Javohir Ozoda Ulugʻbek Feruza Islom Ўткир Елена Юлия Ёрқин Қумри
    Шерзод Яҳё Ўктам Ерлан Бекзод Гулноза Жамшид)
  local -a classes=()
  for grade in {1..10}; do
    for letter in A B V; do classes+=("$grade-$letter"); done
  done
  for k in "${!classes[@]}"; do echo "Familiya,Ism" >"$dir/${classes[k]}.csv"; done
  # Student k: a last name and a first name no other student of the school has together.
  for ((k = 0; k < 1000; k++)); do
    printf '%s,%s\n' "${last[k % 40]}" "${first[(k / 40) % 30]}" >>"$dir/${classes[k % 30]}.csv"
  done
}

# import_school FILE DIR: every list of DIR into its class of FILE, the slips beside the list;
# a failed import ends the (sub)shell.
import_school() {
  local db=$1 list
  for list in "$2"/*.csv; do
    if ! "$sinov_db" classes "$db" import "$(basename "$list" .csv)" "$list" \
      --slips "${list%.csv}.pdf" 2>"$scratch/classes.err"; then
      log "classes import of $list failed: $(cat "$scratch/classes.err")"
      exit 1
    fi
  done
}

# The 30 imports of a school of 1,000 into a new file: reading the lists, the logins, 1,000
# Argon2id hashes (on every core), the rows and the slips' PDFs, each import its own process.
bench_classes() {
  local lists=$scratch/school i db t
  local -a times=()
  mkdir -p "$lists"
  school_lists "$lists"
  for ((i = 1; i <= runs; i++)); do
    log "classes run $i/$runs"
    db=$(fresh_db classes.mdb)
    t=$(elapsed_us import_school "$db" "$lists") || exit 1
    times+=("$t")
  done
  figure classes.import_1000 "$(us_to_ms "$(median "${times[@]}")")" ms
}
