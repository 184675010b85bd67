# Splits one wasm2c translation into several C files that compile in parallel and each
# within reach of the compiler:
#   awk -v name=NAME -v dir=DIR -v parts=N -v big=LINES -f split-wasm2c.awk NAME.c NAME.c
# (the file is read twice). The functions' bodies move, in whole functions, into
# DIR/NAME_part1.c .. DIR/NAME_partN.c, balanced by line count; a function longer than
# `big` lines gets a file of its own, DIR/NAME_big1.c ..., so that the build can compile it
# at a lower optimisation level: GCC's time on one function grows faster than its length.
# DIR/NAME_main.c keeps everything else (the module's data, tables, instantiation and
# exports). Every file starts with the translation's shared preamble.
#
# The translated functions and the table of function types are static in wasm2c's output;
# here they get external linkage under names prefixed with the module's, so that the parts
# see each other and a second translated module in the same program never collides.

function flush_to(file, from, to,    i) {
  for (i = from; i <= to; i++) print body[i] > file
}

# Pass 1: where the preamble ends, where each translated function's body lies.
FNR == NR {
  if (preamble_end == 0 && $0 ~ /^static void init_globals\(/) preamble_end = FNR - 1
  # A definition's parameters may run over several lines; its body ends at the first
  # closing brace in the first column.
  if (preamble_end > 0 && in_function == 0 && $0 ~ /^static [^=(]* w2c_[A-Za-z0-9_]+\(/) {
    in_function = 1
    functions++
    start[functions] = FNR
  } else if (in_function && $0 == "}") {
    in_function = 0
    stop[functions] = FNR
  }
  if (match($0, /^static [^=(]* w2c_[A-Za-z0-9_]+\(/)) {
    decl = substr($0, RSTART, RLENGTH - 1)
    sub(/.* /, "", decl)
    if (!(decl in renamed)) {
      renamed[decl] = 1
      names[++name_count] = decl
    }
  }
  if ($0 ~ /^static u32 func_types\[[0-9]+\];$/) func_types_line = $0
  lines = FNR
  next
}

FNR == 1 {
  if (preamble_end == 0 || functions == 0 || func_types_line == "" || in_function) {
    print "split-wasm2c: unexpected shape of " FILENAME " (preamble " preamble_end ", " \
      functions " functions)" > "/dev/stderr"
    exit 1
  }
  # Balance the functions over the parts, longest first, each to the lightest part.
  for (f = 1; f <= functions; f++) order[f] = f
  for (f = 2; f <= functions; f++) {  # insertion sort by length, descending
    key = order[f]
    len = stop[key] - start[key]
    g = f - 1
    while (g >= 1 && stop[order[g]] - start[order[g]] < len) {
      order[g + 1] = order[g]
      g--
    }
    order[g + 1] = key
  }
  bigs = 0
  for (p = 1; p <= parts; p++) load[p] = 0
  for (i = 1; i <= functions; i++) {
    f = order[i]
    len = stop[f] - start[f] + 1
    if (len > big) {
      target[f] = "big" (++bigs)
      continue
    }
    best = 1
    for (p = 2; p <= parts; p++) if (load[p] < load[best]) best = p
    load[best] += len
    target[f] = "part" best
  }
  for (f = 1; f <= functions; f++) {
    owner_start[start[f]] = f
  }
  split(func_types_line, ft, /[][]/)
  func_types_size = ft[2]
  main_file = dir "/" name "_main.c"
  for (p = 1; p <= parts; p++) part_file[p] = dir "/" name "_part" p ".c"
  for (b = 1; b <= bigs; b++) big_file[b] = dir "/" name "_big" b ".c"
}

# Pass 2: write the files.
{
  line = $0
  if (FNR <= preamble_end) {
    if (line == func_types_line) {
      line = "extern u32 func_types[" func_types_size "];"
    } else if (line ~ /^static [^=(]* w2c_[A-Za-z0-9_]+\(/) {
      sub(/^static /, "", line)
    }
    if (FNR == preamble_end) {
      preamble[++preamble_lines] = line
      # The renames come first in every file, before any name is used.
      header = ""
      for (n = 1; n <= name_count; n++) {
        header = header "#define " names[n] " " name "_" names[n] "\n"
      }
      header = header "#define func_types " name "_func_types\n"
      printf "%s", header > main_file
      for (p = 1; p <= parts; p++) printf "%s", header > part_file[p]
      for (b = 1; b <= bigs; b++) printf "%s", header > big_file[b]
      for (i = 1; i <= preamble_lines; i++) {
        print preamble[i] > main_file
        for (p = 1; p <= parts; p++) print preamble[i] > part_file[p]
        for (b = 1; b <= bigs; b++) print preamble[i] > big_file[b]
      }
      print "u32 func_types[" func_types_size "];" > main_file
      next
    }
    preamble[++preamble_lines] = line
    next
  }
  if (FNR in owner_start) {
    current = target[owner_start[FNR]]
    sub(/^static /, "", line)
  }
  if (current == "") {
    print line > main_file
  } else if (current ~ /^part/) {
    print line > part_file[substr(current, 5) + 0]
  } else {
    print line > big_file[substr(current, 4) + 0]
  }
  if (current != "" && line == "}") current = ""
}

END {
  if (preamble_end == 0 || functions == 0) exit 1
}
