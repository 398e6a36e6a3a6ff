#!/usr/bin/env bash
# Compiler launcher (see ZelCompilerCache.cmake):
#   zel-ccache.sh <source root> <ccache> <compiler> <arguments...>
#
# Runs the compiler through ccache so that a clone in another folder hits the
# entries another clone left:
# - paths below the source root count relative to it, the build folder is not
#   hashed;
# - arguments ccache passes on without looking at them (those after -Xclang,
#   as CMake writes for precompiled headers) name files of the build folder
#   relative to it; the compiler runs in the build folder, so they still name
#   the same files;
# - a precompiled header records the folders it was made in, so its bytes
#   differ from clone to clone. It is made without ccache, and next to it a
#   <header>.pch.sum holds the checksum of what went into it (the command line
#   without the source root, and the name and contents of every header it
#   read). ccache hashes that file instead of the precompiled header for the
#   units that use it (pch_external_checksum).
set -uo pipefail

src_root=${1%/}
ccache=$2
shift 2

export CCACHE_BASEDIR="$src_root"
export CCACHE_NOHASHDIR=true
# pch_defines/time_macros: ccache cannot see macros inside a precompiled
# header; include_file_*time: the precompiled header is made during the build.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_PCH_EXTSUM=true

build_dir="$PWD/"
args=()
makes_pch=0
for arg in "$@"; do
    case $arg in
    "$build_dir"*) arg=${arg#"$build_dir"} ;;
    -emit-pch) makes_pch=1 ;;
    esac
    args+=("$arg")
done

if [ $makes_pch = 0 ]; then
    exec "$ccache" "${args[@]}"
fi

output=
depfile=
for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
    -o) output=${args[i + 1]:-} ;;
    -MF) depfile=${args[i + 1]:-} ;;
    esac
done
if [ -z "$output" ] || [ -z "$depfile" ]; then
    echo "zel-ccache.sh: a precompiled header needs -o and -MF" >&2
    exit 2
fi

rm -f "$output.sum"
"${args[@]}" || exit $?

# The dependency file lists the output, then every file the header read.
mapfile -t inputs < <(sed -e 's/\\$//' -e 's/^[^:]*://' "$depfile" | tr -s ' \t' '\n\n' | sed '/^$/d')
sum=$(
    {
        for arg in "${args[@]}"; do printf '%s\n' "${arg//"$src_root"/}"; done
        for file in "${inputs[@]}"; do
            name=${file#"$build_dir"}
            hash=$(sha256sum <"$file") || exit 1
            printf '%s %s\n' "${name//"$src_root"/}" "$hash"
        done
    } | sha256sum
) || {
    echo "zel-ccache.sh: cannot checksum the inputs of $output" >&2
    exit 1
}
printf '%s\n' "${sum%% *}" >"$output.sum.tmp" && mv "$output.sum.tmp" "$output.sum"
