# shellcheck shell=sh
# Sourced by the shell tests. Built for another processor, the programs run
# under an emulator (qemu-user), as there is no binfmt_misc to start them
# directly: CTest sets TD_EMULATOR to its command and options, separated by
# spaces. Natively TD_EMULATOR is unset and these functions change nothing.

# emulator_script PROGRAM SCRIPT: SCRIPT runs PROGRAM through the emulator.
# The path is quoted for the script: it reaches it as a name, never as code.
emulator_script() {
  quoted=$(printf '%s\n' "$1" | sed "s/'/'\\\\''/g")
  printf '#!/bin/sh\nexec %s '"'"'%s'"'"' "$@"\n' "$TD_EMULATOR" "$quoted" >"$2"
  chmod +x "$2"
}

# is_elf FILE: FILE is a program of machine code (not a script).
is_elf() {
  [ -f "$1" ] && [ "$(od -An -tx1 -N4 "$1" | tr -d ' \n')" = 7f454c46 ]
}

# emulated DIR PROGRAM: prints PROGRAM, or under the emulator, when PROGRAM
# is machine code, a script of the same name in DIR/.emulated that runs
# PROGRAM through it.
emulated() {
  if [ -z "${TD_EMULATOR:-}" ] || ! is_elf "$2"; then
    printf '%s\n' "$2"
    return
  fi
  mkdir -p "$1/.emulated"
  emulator_script "$2" "$1/.emulated/${2##*/}"
  printf '%s\n' "$1/.emulated/${2##*/}"
}

# emulate_installed PREFIX: under the emulator, the programs of machine code
# installed in PREFIX/bin become scripts that run them (moved to
# PREFIX/.emulated) through it, so that the installed tools and recipes
# start them by name.
emulate_installed() {
  [ -n "${TD_EMULATOR:-}" ] || return 0
  mkdir -p "$1/.emulated"
  for program in "$1"/bin/*; do
    is_elf "$program" || continue
    name=${program##*/}
    mv "$program" "$1/.emulated/$name"
    emulator_script "$1/.emulated/$name" "$program"
  done
}
