#!/usr/bin/env bash
# The bash completion of orlenta-cli, as bash calls it: the commands, the options, the
# speeds, and the settings of get and set.
#   completion_test.sh <packaging/orlenta-cli.bash>
set -uo pipefail
source /usr/share/bash-completion/bash_completion
source "$1"

failed=0
# expect WANTED WORDS...: the completions offered for the last word.
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _orlenta_cli orlenta-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got="${COMPREPLY[*]}"
  if [[ $got != "$want" ]]; then
    echo "completing '${COMP_WORDS[*]}': wanted '$want', got '$got'"
    failed=1
  fi
}

expect "info" orlenta-cli in
expect "set scan save" orlenta-cli -b 9600 s
expect "--baud --bauds" orlenta-cli --bau
expect "115200" orlenta-cli --baud 11
expect "param" orlenta-cli -d /dev/null get pa
expect "" orlenta-cli get serial x
expect "1 2 3" orlenta-cli poll ""
exit $failed
