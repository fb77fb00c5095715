#!/usr/bin/env bash
# Holds the include rules of the product folders: every row of the table in
# docs/ARCHITECTURE.md ("May include from the project"), and
# - only platform/ includes Qt or the POSIX process, signal and loader headers.
# A project include names its folder first ("conversion/file_paths.h"; "tonekit/..."
# is include/tonekit/); an include without a folder is the file's own folder's.
# Tests are not checked: they may drive Qt directly.
#
#   tests/layout/check_includes.sh ROOT     checks the tree at ROOT; exit 1 and one
#                                           line per breach when a rule is broken
#   tests/layout/check_includes.sh --self-test
#                                           plants one breach of each rule in a
#                                           scratch tree and checks each is caught
set -euo pipefail

# The table: FOLDER|what its project includes may start with (a folder, or one file).
readonly -a table=(
    'textkit|textkit/ wavfile/ tonekit/'
    'audio|audio/ textkit/ platform/ wavfile/ lame_enc/blade_enc.h tonekit/'
    'ui|ui/ textkit/ platform/ wavfile/ tonekit/'
    'platform|platform/ tonekit/ textkit/utf8_cut.h'
    'wavfile|wavfile/'
    'lame_enc|lame_enc/'
    'conversion|conversion/ platform/ wavfile/ tonekit/ lame_enc/blade_enc.h textkit/textkit.h audio/ ui/'
    'converter|converter/ conversion/ platform/ tonekit/'
    'cli|cli/ conversion/ platform/'
    'setup|setup/ platform/ tonekit/'
)
readonly projectFolders='textkit|audio|ui|platform|wavfile|lame_enc|conversion|converter|cli|setup|tonekit|include'

# includes ROOT FOLDER PATTERN: "file:line:text" of each #include in FOLDER matching PATTERN.
includes() {
    local root=$1 folder=$2 pattern=$3
    [[ -d $root/$folder ]] || return 0
    grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$root/$folder" || true
}

# check ROOT: prints every breach, returns 1 when there is one.
check() {
    local root=$1 found=0 row folder allowed hit target prefix ok
    for row in "${table[@]}"; do
        folder=${row%%|*}
        allowed=${row#*|}
        while IFS= read -r hit; do
            [[ -n $hit ]] || continue
            target=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\.\/)*([^>"]*).*/\2/' <<<"$hit")
            ok=0
            for prefix in $allowed; do
                [[ $target == "$prefix"* ]] && ok=1
            done
            if ((!ok)); then
                echo "${hit%%:*}: $folder/ includes $target, which its row of docs/ARCHITECTURE.md does not allow" |
                    sed "s|^$root/||"
                found=1
            fi
        done < <(includes "$root" "$folder" "(\.\./)*($projectFolders)/")
    done
    local qt='Q[A-Za-z]*[>/.]|Qt[A-Za-z]*/'
    local processApis='sys/wait\.h|spawn\.h|signal\.h|csignal|dlfcn\.h|sys/prctl\.h'
    for folder in textkit audio ui wavfile lame_enc conversion converter cli setup include; do
        while IFS= read -r hit; do
            [[ -n $hit ]] || continue
            echo "${hit#"$root"/}: Qt, or a process, signal or loader API, is included outside platform/"
            found=1
        done < <(includes "$root" "$folder" "$qt|$processApis")
    done
    return $found
}

selfTest() {
    local scratch failed=0 row folder allowed plant file line
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' RETURN
    # One planted line per rule, each to be caught alone: for every row of the table a
    # project folder it may not include, then the Qt and process rules.
    local -a plants=()
    for row in "${table[@]}"; do
        folder=${row%%|*}
        allowed=${row#*|}
        for candidate in converter cli setup conversion lame_enc; do
            if [[ " $allowed " != *" $candidate/"* ]]; then
                plants+=("$folder/a.cpp|#include \"$candidate/x.h\"")
                break
            fi
        done
    done
    plants+=(
        'platform/a.cpp|#include "textkit/textkit.h"'
        'audio/a.cpp|#include "lame_enc/lame_module.h"'
        'wavfile/a.h|#include "../tonekit/records.h"'
        'cli/a.cpp|#include <QString>'
        'converter/a.h|  #  include <QtWidgets/QWidget>'
        'conversion/a.cpp|#include <sys/wait.h>'
        'textkit/a.cpp|#include <dlfcn.h>'
    )
    for plant in "${plants[@]}"; do
        rm -rf "${scratch:?}"/*
        mkdir -p "$scratch/platform"
        echo '#include <QWidget>' >"$scratch/platform/ok.cpp"
        file=${plant%%|*}
        line=${plant#*|}
        mkdir -p "$scratch/$(dirname "$file")"
        printf '%s\n' "$line" >"$scratch/$file"
        if check "$scratch" >/dev/null; then
            echo "not caught: $line in $file"
            failed=1
        fi
    done
    # A tree that keeps the rules passes: a line each row allows.
    rm -rf "${scratch:?}"/*
    mkdir -p "$scratch/platform"
    echo '#include <QWidget>' >"$scratch/platform/ok.cpp"
    for row in "${table[@]}"; do
        folder=${row%%|*}
        allowed=${row#*|}
        mkdir -p "$scratch/$folder"
        for prefix in $allowed; do
            [[ $prefix == */ ]] && prefix+="x.h"
            echo "#include \"$prefix\"" >>"$scratch/$folder/ok.cpp"
        done
        echo '#include "own_header.h"' >>"$scratch/$folder/ok.cpp"
    done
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
