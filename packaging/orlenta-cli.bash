# bash completion for orlenta-cli: the commands, the options, and the names a command
# takes (settings, units, serial devices, files).

_orlenta_cli() {
  local cur prev words cword
  _init_completion || return

  local commands="info get set poll scan save load raw"
  local options="--help --version --user-settings --device --port --baud --address --timeout --json --verbose
    --pause --count --duration --csv --from --to --bauds --dry-run --with-address --reply-len"
  local settings="address serial brightness min max output text param"

  case $prev in
    -d | --device)
      COMPREPLY=($(compgen -W "$(compgen -G '/dev/ttyUSB*'; compgen -G '/dev/ttyACM*'; compgen -G '/dev/ttyS*';
        compgen -G '/dev/serial/by-id/*')" -- "$cur"))
      return
      ;;
    -b | --baud)
      COMPREPLY=($(compgen -W "1200 2400 4800 9600 19200 38400 57600 115200" -- "$cur"))
      return
      ;;
    --csv)
      _filedir csv
      return
      ;;
    -p | --port | -a | --address | -t | --timeout | --pause | --count | --duration | --from | --to | --bauds | \
      --reply-len)
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi

  # The command is the first word that is neither an option nor an option's value.
  local i command=""
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      -d | --device | -p | --port | -b | --baud | -a | --address | -t | --timeout | --pause | --count | \
        --duration | --csv | --from | --to | --bauds | --reply-len)
        ((i++))
        ;;
      -*) ;;
      *)
        command=${words[i]}
        break
        ;;
    esac
  done

  case $command in
    "") COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
    get | set) [[ $prev == "$command" ]] && COMPREPLY=($(compgen -W "$settings" -- "$cur")) ;;
    poll) COMPREPLY=($(compgen -W "1 2 3" -- "$cur")) ;;
    save | load) _filedir json ;;
  esac
}
complete -F _orlenta_cli orlenta-cli
