#!/usr/bin/env bash
# The bash completion of quillomar-batch, called as bash calls it: COMP_WORDS split as bash
# splits a line (at blanks and at "="), the completions read from COMPREPLY.
# Usage: completion.sh PROGRAM COMPLETION-FILE
# PROGRAM may be an installed quillomar-batch whose data are in ../share/quillomar.
set -uo pipefail
program=$1
completion=$2

bash_completion=/usr/share/bash-completion/bash_completion
[ -f "$bash_completion" ] || { echo "FAIL: $bash_completion is missing (package bash-completion)"; exit 1; }
# shellcheck disable=SC1090
. "$bash_completion"
# shellcheck disable=SC1090
. "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Outside a real completion compopt has nothing to act on; the options asked for are kept.
compopt() { compopt_args+="$* "; }

failures=0
# expect "WHAT" "EXPECTED COMPLETIONS, one a line, sorted" "ARGUMENTS TYPED SO FAR"
# The line is split into COMP_WORDS as bash splits it: at blanks, and "=" a word of its own.
expect() {
  local what=$1 expected=$2 typed=$3
  local word words=()
  read -ra words <<<"$typed"
  [[ -z $typed || $typed == *' ' ]] && words+=('')
  COMP_WORDS=("$program")
  for word in "${words[@]}"; do
    while [[ $word == *=* ]]; do
      COMP_WORDS+=("${word%%=*}" "=")
      word=${word#*=}
    done
    COMP_WORDS+=("$word")
  done
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$program $typed"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  compopt_args=
  _quillomar_batch
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $what"
    echo "  expected: $(echo "$expected" | tr '\n' ' ')"
    echo "  got:      $(echo "$got" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
}
lines() { printf '%s\n' "$@" | sort; }

cd "$work" || exit 1
mkdir -p photos app/Data other/Data
touch photo.jpg "app/Data/Web(1600px JPEG 85).set" app/Data/Wedding.set "other/Data/Mine.set"

# Options come from --help, so every option it shows is offered.
expect "options starting with --se" "$(lines --set --settings --settings-file)" "--se"
expect "options starting with --in" "$(lines --in-place --info)" "--in"
all=$(compgen -W "$(_quillomar_batch_options "$program" | cut -d' ' -f1 | sort -u)" -- --)
expect "every option for --" "$(lines $all)" "--"
for needed in --appdir --keys --report --quiet --verbose --help --version; do
  grep -qx -- "$needed" <<<"$all" || { echo "FAIL: $needed is not offered"; failures=$((failures + 1)); }
done

# The values of options.
expect "replace modes" "$(lines ask all skip cancel)" "--replace "
expect "replace modes starting with s" "$(lines skip)" "--replace s"
expect "an output folder is a folder" "$(lines photos app other)" "--output "
expect "a report is any file" "$(lines photos app other photo.jpg)" "--report "
expect "nothing for a number" "" "--jobs "
expect "formats starting with j" "$(lines jpg jxl)" "--format j"
expect "what --strip takes" "$(lines private all keep)" "--strip "
expect "places starting with bottom" "$(lines bottom bottom-left bottom-right)" "--watermark-place bottom"
expect "nothing for a size" "" "--resize "

# Settings keys from --keys, each with its "=".
expect "keys starting with Rs" \
  "$(lines RsAlign= RsFocus= RsHeight= RsMode= RsSharpen= RsType= RsValign= RsWidth=)" "--set Rs"
expect "no key after the =" "" "--set RsWidth="
expect "no key in a value" "" "--set RsWidth=8"
expect "keys starting with Out" "$(lines OutputFolder= OutputFormat=)" "--set Out"
[[ $compopt_args == *nospace* ]] || { echo "FAIL: a space after a key"; failures=$((failures + 1)); }

# Named settings from the program data folder that the program would use.
QUILLOMAR_APPDIR=$work/app expect "named settings from QUILLOMAR_APPDIR" \
  "$(lines "Web(1600px JPEG 85)" Wedding)" "--settings W"
QUILLOMAR_APPDIR=$work/app expect "named settings after a quote" \
  "$(lines "Web(1600px JPEG 85)")" '--settings "Web('
QUILLOMAR_APPDIR=$work/app expect "--appdir on the line wins" "$(lines Mine)" \
  "--appdir $work/other --settings "

# Without QUILLOMAR_APPDIR: the program's own folder when it holds Data/, else the per-user
# folder, else (before the first start) the installed data beside the program.
unset QUILLOMAR_APPDIR
export XDG_DATA_HOME=$work/xdg
dir=$(dirname "$(readlink -f "$program")")
if [ -d "$dir/Data" ] && [ -w "$dir" ]; then
  from=$dir/Data
elif [ -d "$dir/../share/quillomar/Data" ]; then
  from=$dir/../share/quillomar/Data
  mkdir -p "$XDG_DATA_HOME/Quillomar/Data"
  touch "$XDG_DATA_HOME/Quillomar/Data/Own.set"
  expect "the per-user folder once it is made" "Own" "--settings "
  rm -r "$XDG_DATA_HOME/Quillomar"
fi
if [ -n "${from:-}" ]; then
  shipped=()
  for f in "$from"/*.set; do n=${f##*/}; shipped+=("${n%.set}"); done
  expect "the shipped named settings" "$(lines "${shipped[@]}")" "--settings "
  [ "${#shipped[@]}" -ge 5 ] || { echo "FAIL: only ${#shipped[@]} shipped named settings"; failures=$((failures + 1)); }
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures completion check(s) failed"
  exit 1
fi
echo "completion checks passed"
