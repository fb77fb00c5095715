#!/usr/bin/env bash
# Holds the include rules of the product folders (docs/ARCHITECTURE.md):
# - cli/ and converter/ never include each other; both include the shared engine from
#   conversion/, which includes neither of them (nor setup/);
# - tonekit.so's own folders (textkit/, audio/, ui/) include no program folder;
# - wavfile/, compiled into tonekit.so and into the programs alike, includes no other
#   project folder;
# - only platform/ includes Qt or the POSIX process, signal and loader headers.
# Tests are not checked: they may drive Qt directly.
#
#   tests/layout/check_includes.sh ROOT     checks the tree at ROOT; exit 1 and one
#                                           line per breach when a rule is broken
#   tests/layout/check_includes.sh --self-test
#                                           plants one breach of each rule in a
#                                           scratch tree and checks each is caught
set -euo pipefail

# check ROOT: prints every breach, returns 1 when there is one.
check() {
    local root=$1 found=0
    # forbid FOLDER PATTERN WHAT: an #include line in FOLDER matching PATTERN is a breach.
    forbid() {
        local folder=$1 pattern=$2 what=$3 hits
        [[ -d $root/$folder ]] || return 0
        hits=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
            "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$root/$folder" || true)
        if [[ -n $hits ]]; then
            while IFS= read -r line; do
                echo "${line#"$root"/}: $what"
            done <<<"$hits"
            found=1
        fi
    }
    local project='(\.\./)*'
    forbid cli "${project}converter/" "cli/ includes from converter/ (shared code belongs in conversion/)"
    forbid converter "${project}cli/" "converter/ includes from cli/ (shared code belongs in conversion/)"
    forbid conversion "${project}(converter|cli|setup)/" "conversion/ includes a program's folder"
    for folder in textkit audio ui; do
        forbid "$folder" "${project}(conversion|converter|cli|setup)/" "tonekit.so's code includes a program's folder"
    done
    forbid wavfile "${project}(textkit|audio|ui|platform|lame_enc|conversion|converter|cli|setup|include|tonekit)/" \
        "wavfile/ includes another project folder (it is compiled into tonekit.so and the programs)"
    local qt='Q[A-Za-z]*[>/.]|Qt[A-Za-z]*/'
    local processApis='sys/wait\.h|spawn\.h|signal\.h|csignal|dlfcn\.h|sys/prctl\.h'
    for folder in textkit audio ui wavfile lame_enc conversion converter cli setup include; do
        forbid "$folder" "$qt" "Qt is included outside platform/"
        forbid "$folder" "$processApis" "a process, signal or loader API is included outside platform/"
    done
    return $found
}

selfTest() {
    local scratch failed=0
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' RETURN
    # rule: a planted line in a file; each must be caught alone.
    local -a plants=(
        'cli/a.cpp|#include "converter/app_state.h"'
        'converter/a.cpp|#include "cli/options.h"'
        'conversion/a.cpp|#include "converter/control_ids.h"'
        'ui/a.cpp|#include "conversion/file_paths.h"'
        'wavfile/a.cpp|#include "audio/wav_reader.h"'
        'wavfile/a.h|#include "tonekit/records.h"'
        'cli/a.cpp|#include <QString>'
        'converter/a.h|  #  include <QtWidgets/QWidget>'
        'conversion/a.cpp|#include <sys/wait.h>'
        'textkit/a.cpp|#include <dlfcn.h>'
    )
    for plant in "${plants[@]}"; do
        rm -rf "${scratch:?}"/*
        mkdir -p "$scratch/platform"
        echo '#include <QWidget>' >"$scratch/platform/ok.cpp"
        local file=${plant%%|*} line=${plant#*|}
        mkdir -p "$scratch/$(dirname "$file")"
        printf '%s\n' "$line" >"$scratch/$file"
        if check "$scratch" >/dev/null; then
            echo "not caught: $line in $file"
            failed=1
        fi
    done
    # A tree that keeps the rules passes.
    rm -rf "${scratch:?}"/*
    mkdir -p "$scratch/platform" "$scratch/cli" "$scratch/converter" "$scratch/wavfile" "$scratch/audio"
    echo '#include <QWidget>' >"$scratch/platform/ok.cpp"
    echo '#include "conversion/file_paths.h"' >"$scratch/cli/ok.cpp"
    echo '#include "converter/app_state.h"' >"$scratch/converter/ok.cpp"
    echo '#include "wavfile/wav_layout.h"' >"$scratch/wavfile/ok.cpp"
    echo '#include "wavfile/wav_layout.h"' >"$scratch/audio/ok.cpp"
    if ! check "$scratch"; then
        echo "a tree that keeps the rules was refused"
        failed=1
    fi
    return $failed
}

if [[ ${1:-} == --self-test ]]; then
    selfTest
else
    check "${1:?usage: check_includes.sh ROOT | --self-test}"
fi
